// Nodes built from text: media and BIOS boot nodes, and the file-path fall-back.
#include "from_text.h"
#include "node_reader.h"
#include "support/device_path.h"
#include "well_known_guids.h"

namespace device_path {

namespace {

// Each call moves the cursor on, so the order of calls must match the order of the text, whatever
// offsets are written.
UINT64 ParameterNumber(CHAR16 **cursor) { return ReadNumber(NextParameter(cursor)); }

EFI_STATUS NewMediaNode(UINT8 subType, UINTN length, EFI_DEVICE_PATH_PROTOCOL **node) {
  return NewNode(MEDIA_DEVICE_PATH, subType, length, node);
}

// 20 bytes are the header and a 16-byte GUID. A malformed GUID leaves the field zero and the node
// is still returned.
EFI_STATUS BuildGuidNode(UINT8 subType, CHAR16 *parameters, EFI_DEVICE_PATH_PROTOCOL **node) {
  EFI_STATUS status = NewMediaNode(subType, 20, node);
  if (status == EFI_SUCCESS) ReadGuid(NextParameter(&parameters), NodeBytes(*node) + 4);
  return status;
}

// The text ends with the instance number and then the type GUID, but the node holds the GUID at 20
// and the instance at 36. A null fixedType means the GUID is the fourth parameter; otherwise the
// text is not asked for one.
EFI_STATUS BuildRamDiskNode(CHAR16 *parameters, const EFI_GUID *fixedType, EFI_DEVICE_PATH_PROTOCOL **node) {
  EFI_STATUS status = NewMediaNode(MEDIA_RAM_DISK_DP, 38, node);
  if (status != EFI_SUCCESS) return status;
  WriteU64(*node, 4, ParameterNumber(&parameters));
  WriteU64(*node, 12, ParameterNumber(&parameters));
  WriteU16(*node, 36, static_cast<UINT16>(ParameterNumber(&parameters)));
  UINT8 *type = NodeBytes(*node) + 20;
  if (fixedType) {
    const UINT8 *g = reinterpret_cast<const UINT8 *>(fixedType);
    for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) type[i] = g[i];
  } else {
    ReadGuid(NextParameter(&parameters), type);
  }
  return EFI_SUCCESS;
}

}  // namespace

// All five texts are taken first because the type decides how the signature before it in the node
// is parsed, and start and size come last in the text but early in the node.
DEVICE_PATH_BUILDER(BuildHardDrive) {
  const CHAR16 *partition = NextParameter(&Parameters);
  const CHAR16 *type = NextParameter(&Parameters);
  const CHAR16 *signature = NextParameter(&Parameters);
  const CHAR16 *start = NextParameter(&Parameters);
  const CHAR16 *size = NextParameter(&Parameters);
  EFI_STATUS status = NewMediaNode(MEDIA_HARDDRIVE_DP, 42, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, static_cast<UINT32>(ReadNumber(partition)));
  WriteU64(*Node, 8, ReadNumber(start));
  WriteU64(*Node, 16, ReadNumber(size));
  if (TextEquals(type, u"MBR")) {
    WriteU8(*Node, 41, SIGNATURE_TYPE_MBR);
    WriteU8(*Node, 40, MBR_TYPE_PCAT);
    // An MBR signature fills 4 of the 16 signature bytes; the other 12 stay zero from NewNode.
    WriteU32(*Node, 24, static_cast<UINT32>(ReadNumber(signature)));
  } else if (TextEquals(type, u"GPT")) {
    WriteU8(*Node, 41, SIGNATURE_TYPE_GUID);
    WriteU8(*Node, 40, MBR_TYPE_EFI_PARTITION_TABLE_HEADER);
    ReadGuid(signature, NodeBytes(*Node) + 24);
  } else {
    // Any other type is stored as a number. The signature text is then not used, and the signature
    // and format byte stay zero.
    WriteU8(*Node, 41, static_cast<UINT8>(ReadNumber(type)));
  }
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildCdrom) {
  EFI_STATUS status = NewMediaNode(MEDIA_CDROM_DP, 24, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, static_cast<UINT32>(ParameterNumber(&Parameters)));
  WriteU64(*Node, 8, ParameterNumber(&Parameters));
  WriteU64(*Node, 16, ParameterNumber(&Parameters));
  return EFI_SUCCESS;
}

// This and the next two builders share one layout and differ only in subtype.
DEVICE_PATH_BUILDER(BuildMediaProtocol) { return BuildGuidNode(MEDIA_PROTOCOL_DP, Parameters, Node); }

DEVICE_PATH_BUILDER(BuildFirmwareVolume) { return BuildGuidNode(MEDIA_PIWG_FW_VOL_DP, Parameters, Node); }

DEVICE_PATH_BUILDER(BuildFirmwareFile) { return BuildGuidNode(MEDIA_PIWG_FW_FILE_DP, Parameters, Node); }

// Bytes 4 to 7 are left zero, so the first offset starts at 8.
DEVICE_PATH_BUILDER(BuildRelativeOffset) {
  EFI_STATUS status = NewMediaNode(MEDIA_RELATIVE_OFFSET_RANGE_DP, 24, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU64(*Node, 8, ParameterNumber(&Parameters));
  WriteU64(*Node, 16, ParameterNumber(&Parameters));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildRamDisk) { return BuildRamDiskNode(Parameters, nullptr, Node); }

EFI_STATUS BuildRamDiskOfType(CHAR16 *Parameters, const EFI_GUID &Type, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildRamDiskNode(Parameters, &Type, Node);
}

// The flags come last in the text but sit at offset 6, ahead of the description at 8. The length
// is 8 fixed bytes, the description and its NUL.
DEVICE_PATH_BUILDER(BuildBbs) {
  const CHAR16 *type = NextParameter(&Parameters);
  const CHAR16 *description = NextParameter(&Parameters);
  const CHAR16 *flags = NextParameter(&Parameters);
  UINTN length = TextLength(description);
  EFI_STATUS status = NewNode(BBS_DEVICE_PATH, BBS_BBS_DP, 9 + length, Node);
  if (status != EFI_SUCCESS) return status;
  const CHAR16 *names[] = {u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network"};
  UINT16 deviceType = 0;
  bool named = false;
  // A known name gives its index plus one, so "USB" at index 4 becomes 5; other text is read as a
  // number. The order of the names is thus part of the node format, and the bound 6 must follow
  // their count.
  for (UINT16 i = 0; i < 6 && !named; ++i)
    if (TextEquals(type, names[i])) {
      deviceType = i + 1;
      named = true;
    }
  WriteU16(*Node, 4, named ? deviceType : static_cast<UINT16>(ReadNumber(type)));
  // Writes length + 1 bytes, NUL included, exactly to the node's end: "Hi" fills 8 to 10 of 11
  // bytes.
  NarrowText(description, length, reinterpret_cast<CHAR8 *>(NodeBytes(*Node) + 8));
  WriteU16(*Node, 6, static_cast<UINT16>(ReadNumber(flags)));
  return EFI_SUCCESS;
}

// The text is taken whole, commas included. The longest that fits is 32764 characters, a node of
// 65534 bytes; one more and NewNode refuses it.
EFI_STATUS BuildFilePath(const CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  UINTN length = TextLength(Text);
  EFI_STATUS status = NewMediaNode(MEDIA_FILEPATH_DP, 6 + 2 * length, Node);
  if (status != EFI_SUCCESS) return status;
  // The NUL is not written here: the last two bytes are already zero. "ab" goes to offsets 4 and
  // 6, with the NUL at 8.
  for (UINTN i = 0; i < length; ++i) WriteU16(*Node, 4 + 2 * i, Text[i]);
  return EFI_SUCCESS;
}

}  // namespace device_path
