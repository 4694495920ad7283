// Text of media, BIOS boot and end-of-instance nodes.
#include "node_reader.h"
#include "support/device_path.h"
#include "to_text.h"
#include "well_known_guids.h"

namespace device_path {

namespace {

// Copying byte by byte means the GUID may lie at an offset of any alignment; the caller gets its
// own value to compare.
EFI_GUID ReadGuid(const EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  EFI_GUID g;
  const UINT8 *p = NodeBytes(node) + offset;
  UINT8 *q = reinterpret_cast<UINT8 *>(&g);
  for (UINTN i = 0; i < sizeof g; ++i) q[i] = p[i];
  return g;
}

}  // namespace

DEVICE_PATH_FORMATTER(FormatHardDrive) {
  UINT32 partition = ReadU32(Node, 4);
  UINT8 signatureType = ReadU8(Node, 41);
  // The type byte at offset 41 decides how the signature at offset 24 is read: as a 32-bit number
  // for MBR, or as a 16-byte GUID. For another type the number of the type is printed, with 0 in
  // place of the signature.
  if (signatureType == SIGNATURE_TYPE_MBR)
    AppendToTextBuilder(Builder, u"HD(%d,%s,0x%08x,", partition, u"MBR", ReadU32(Node, 24));
  else if (signatureType == SIGNATURE_TYPE_GUID)
    AppendToTextBuilder(Builder, u"HD(%d,%s,%g,", partition, u"GPT", NodeBytes(Node) + 24);
  else
    AppendToTextBuilder(Builder, u"HD(%d,%d,0,", partition, signatureType);
  // Every branch above ends with a comma, so this tail completes each of them.
  AppendToTextBuilder(Builder, u"0x%lx,0x%lx)", ReadU64(Node, 8), ReadU64(Node, 16));
}

DEVICE_PATH_FORMATTER(FormatCdrom) {
  // For display the two 8-byte values are left out, so that text does not carry the whole node.
  if (DisplayOnly)
    AppendToTextBuilder(Builder, u"CDROM(0x%x)", ReadU32(Node, 4));
  else
    AppendToTextBuilder(Builder, u"CDROM(0x%x,0x%lx,0x%lx)", ReadU32(Node, 4), ReadU64(Node, 8), ReadU64(Node, 16));
}

DEVICE_PATH_FORMATTER(FormatMediaProtocol) { AppendToTextBuilder(Builder, u"Media(%g)", NodeBytes(Node) + 4); }

DEVICE_PATH_FORMATTER(FormatFilePath) {
  // The copy is aligned and zeroed past the node, so the name ends inside it.
  AppendToTextBuilder(Builder, u"%s", NodeBytes(Node) + 4);
}

DEVICE_PATH_FORMATTER(FormatFirmwareVolume) { AppendToTextBuilder(Builder, u"Fv(%g)", NodeBytes(Node) + 4); }

DEVICE_PATH_FORMATTER(FormatFirmwareFile) { AppendToTextBuilder(Builder, u"FvFile(%g)", NodeBytes(Node) + 4); }

DEVICE_PATH_FORMATTER(FormatRelativeOffset) {
  // The values start at offset 8, not right after the 4-byte header; the bytes between are not
  // printed.
  AppendToTextBuilder(Builder, u"Offset(0x%lx,0x%lx)", ReadU64(Node, 8), ReadU64(Node, 16));
}

DEVICE_PATH_FORMATTER(FormatRamDisk) {
  UINT64 start = ReadU64(Node, 4);
  UINT64 end = ReadU64(Node, 12);
  UINT16 instance = ReadU16(Node, 36);
  EFI_GUID type = ReadGuid(Node, 20);
  // A known type GUID is replaced by its keyword. With no match the keyword stays null, and the
  // GUID itself is printed last so the type is not lost.
  const CHAR16 *keyword = type == VirtualDiskGuid             ? u"VirtualDisk"
                          : type == VirtualCdGuid             ? u"VirtualCD"
                          : type == PersistentVirtualDiskGuid ? u"PersistentVirtualDisk"
                          : type == PersistentVirtualCdGuid   ? u"PersistentVirtualCD"
                                                              : nullptr;
  if (keyword)
    AppendToTextBuilder(Builder, u"%s(0x%lx,0x%lx,%d)", keyword, start, end, instance);
  else
    AppendToTextBuilder(Builder, u"RamDisk(0x%lx,0x%lx,%d,%g)", start, end, instance, NodeBytes(Node) + 20);
}

DEVICE_PATH_FORMATTER(FormatBbs) {
  UINT16 deviceType = ReadU16(Node, 4);
  const CHAR8 *description = reinterpret_cast<const CHAR8 *>(NodeBytes(Node) + 8);
  const CHAR16 *names[] = {u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network"};
  // Types start at 1 and the array at 0, so 3 picks names[2], "CDROM". Types 0 and 7 fail the
  // range test and are printed as numbers.
  if (deviceType >= 1 && deviceType <= 6)
    AppendToTextBuilder(Builder, u"BBS(%s,%a", names[deviceType - 1], description);
  else
    AppendToTextBuilder(Builder, u"BBS(0x%x,%a", deviceType, description);
  // Both branches above leave the bracket open; this step closes it, adding the word at offset 6
  // unless the text is for display only.
  if (DisplayOnly)
    AppendToTextBuilder(Builder, u")");
  else
    AppendToTextBuilder(Builder, u",0x%x)", ReadU16(Node, 6));
}

// The walker adds no "/" before this node nor after a text ending in ",", so two instances join as
// "PciRoot(0x0),PciRoot(0x1)".
DEVICE_PATH_FORMATTER(FormatEndInstance) { AppendToTextBuilder(Builder, u","); }

}  // namespace device_path
