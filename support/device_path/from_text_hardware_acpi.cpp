// Nodes built from text: the generic forms, hardware and ACPI nodes.
#include "from_text.h"
#include "node_reader.h"
#include "support/device_path.h"

namespace device_path {

namespace {

// Hexadecimal data of the generic forms: two digits a byte, an odd last digit dropped.
EFI_STATUS BuildWithData(UINT8 type, UINT8 subType, const CHAR16 *data, EFI_DEVICE_PATH_PROTOCOL **node) {
  // Four digits make two data bytes and a 6-byte node. If a digit is not hexadecimal, the data
  // stays zero and the call still succeeds.
  UINTN bytes = TextLength(data) / 2;
  EFI_STATUS status = NewNode(type, subType, 4 + bytes, node);
  if (status == EFI_SUCCESS) ReadHexBytes(data, NodeBytes(*node) + 4, bytes);
  return status;
}

// An 8-bit copy of a parameter, its NUL included, at Offset; returns the next offset.
UINTN PutString8(EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset, const CHAR16 *text) {
  // An empty text still takes one byte for its NUL. "AB" at offset 16 fills 16 to 18 and returns
  // 19.
  UINTN length = TextLength(text);
  NarrowText(text, length, reinterpret_cast<CHAR8 *>(NodeBytes(node) + offset));
  return offset + length + 1;
}

}  // namespace

DEVICE_PATH_BUILDER(BuildPath) {
  // Each parameter is taken in its own statement, since C++ does not fix the order in which call
  // arguments are evaluated. Type and subtype keep their low 8 bits, so 0x102 becomes 2.
  UINT8 type = static_cast<UINT8>(ReadNumber(NextParameter(&Parameters)));
  UINT8 subType = static_cast<UINT8>(ReadNumber(NextParameter(&Parameters)));
  return BuildWithData(type, subType, NextParameter(&Parameters), Node);
}

EFI_STATUS BuildPathOfType(CHAR16 *Parameters, UINT8 Type, EFI_DEVICE_PATH_PROTOCOL **Node) {
  UINT8 subType = static_cast<UINT8>(ReadNumber(NextParameter(&Parameters)));
  return BuildWithData(Type, subType, NextParameter(&Parameters), Node);
}

// The text gives the device first, but the node stores the function at 4 and the device at 5.
DEVICE_PATH_BUILDER(BuildPci) {
  const CHAR16 *device = NextParameter(&Parameters);
  const CHAR16 *function = NextParameter(&Parameters);
  EFI_STATUS status = NewNode(HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU8(*Node, 5, static_cast<UINT8>(ReadNumber(device)));
  WriteU8(*Node, 4, static_cast<UINT8>(ReadNumber(function)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildPcCard) {
  EFI_STATUS status = NewNode(HARDWARE_DEVICE_PATH, HW_PCCARD_DP, 5, Node);
  if (status == EFI_SUCCESS) WriteU8(*Node, 4, static_cast<UINT8>(ReadNumber(NextParameter(&Parameters))));
  return status;
}

// The writes follow the order of the text, because each one moves the parameter cursor. The 24
// bytes are a 4-byte header, one 32-bit field and two 64-bit fields.
DEVICE_PATH_BUILDER(BuildMemoryMapped) {
  EFI_STATUS status = NewNode(HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, 24, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, static_cast<UINT32>(ReadNumber(NextParameter(&Parameters))));
  WriteU64(*Node, 8, ReadNumber(NextParameter(&Parameters)));
  WriteU64(*Node, 16, ReadNumber(NextParameter(&Parameters)));
  return EFI_SUCCESS;
}

// The data size is rounded up, but an odd number of digits is not parsed: three digits give a
// 22-byte node whose two data bytes stay zero. A malformed GUID likewise leaves zeros.
EFI_STATUS BuildVendorOfType(CHAR16 *Parameters, UINT8 Type, UINT8 SubType, EFI_DEVICE_PATH_PROTOCOL **Node) {
  const CHAR16 *guid = NextParameter(&Parameters);
  const CHAR16 *data = NextParameter(&Parameters);
  UINTN digits = TextLength(data);
  EFI_STATUS status = NewNode(Type, SubType, 20 + (digits + 1) / 2, Node);
  if (status != EFI_SUCCESS) return status;
  ReadGuid(guid, NodeBytes(*Node) + 4);
  if (digits % 2 == 0) ReadHexBytes(data, NodeBytes(*Node) + 20, digits / 2);
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildController) {
  EFI_STATUS status = NewNode(HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, 8, Node);
  if (status == EFI_SUCCESS) WriteU32(*Node, 4, static_cast<UINT32>(ReadNumber(NextParameter(&Parameters))));
  return status;
}

// The 64-bit field follows a single byte, so it sits unaligned at offset 5 and the node is 13
// bytes long.
DEVICE_PATH_BUILDER(BuildBmc) {
  EFI_STATUS status = NewNode(HARDWARE_DEVICE_PATH, HW_BMC_DP, 13, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU8(*Node, 4, static_cast<UINT8>(ReadNumber(NextParameter(&Parameters))));
  WriteU64(*Node, 5, ReadHexNumber(NextParameter(&Parameters)));
  return EFI_SUCCESS;
}

// The first parameter is an EISA id; the second is a plain number, 0 when left out.
DEVICE_PATH_BUILDER(BuildAcpi) {
  EFI_STATUS status = NewNode(ACPI_DEVICE_PATH, ACPI_DP, 12, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, ReadEisaId(NextParameter(&Parameters)));
  WriteU32(*Node, 8, static_cast<UINT32>(ReadNumber(NextParameter(&Parameters))));
  return EFI_SUCCESS;
}

EFI_STATUS BuildAcpiWithPnpId(CHAR16 *Parameters, UINT16 PnpId, EFI_DEVICE_PATH_PROTOCOL **Node) {
  EFI_STATUS status = NewNode(ACPI_DEVICE_PATH, ACPI_DP, 12, Node);
  if (status != EFI_SUCCESS) return status;
  // The id comes from the keyword's template argument, not from the text. For 0x0A03 the field
  // becomes 0x0A0341D0, the product number above the packed "PNP" letters.
  WriteU32(*Node, 4, EISA_PNP_ID(static_cast<UINT32>(PnpId)));
  WriteU32(*Node, 8, static_cast<UINT32>(ReadNumber(NextParameter(&Parameters))));
  return EFI_SUCCESS;
}

// The text order is HID, CID, UID and then the strings in the same order, while the node puts UID
// before CID in both groups. All six are therefore read before anything is written.
DEVICE_PATH_BUILDER(BuildAcpiEx) {
  const CHAR16 *hid = NextParameter(&Parameters);
  const CHAR16 *cid = NextParameter(&Parameters);
  const CHAR16 *uid = NextParameter(&Parameters);
  const CHAR16 *hidStr = NextParameter(&Parameters);
  const CHAR16 *cidStr = NextParameter(&Parameters);
  const CHAR16 *uidStr = NextParameter(&Parameters);
  // 16 fixed bytes and one NUL for each of the three strings.
  UINTN length = 19 + TextLength(hidStr) + TextLength(uidStr) + TextLength(cidStr);
  EFI_STATUS status = NewNode(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, length, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, ReadEisaId(hid));
  WriteU32(*Node, 8, static_cast<UINT32>(ReadNumber(uid)));
  WriteU32(*Node, 12, ReadEisaId(cid));
  // The innermost call runs first and each result is the next string's offset. With HIDSTR "A",
  // UIDSTR "BC" and an empty CIDSTR, they start at 16, 18 and 21, filling the 22 bytes exactly.
  PutString8(*Node, PutString8(*Node, PutString8(*Node, 16, hidStr), uidStr), cidStr);
  return EFI_SUCCESS;
}

// The numeric UID at offset 8 is not written and stays 0; the third parameter goes into the string
// form instead.
DEVICE_PATH_BUILDER(BuildAcpiExp) {
  const CHAR16 *hid = NextParameter(&Parameters);
  const CHAR16 *cid = NextParameter(&Parameters);
  const CHAR16 *uidStr = NextParameter(&Parameters);
  EFI_STATUS status = NewNode(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, 19 + TextLength(uidStr), Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, ReadEisaId(hid));
  WriteU32(*Node, 12, ReadEisaId(cid));
  // HIDSTR and CIDSTR stay empty around UIDSTR: the zeroed bytes at 16 and at the end.
  PutString8(*Node, 17, uidStr);
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildAcpiAdr) {
  // One value a parameter up to the first empty one; the node is sized before it is filled.
  UINTN count = 0;
  // Counts on its own pointer, leaving Parameters at the start for the fill below. "1,2,3" counts
  // 3 and gives a 16-byte node; "1,,3" stops at the empty value and counts 1.
  for (const CHAR16 *p = Parameters; *p != 0 && *p != u',';) {
    ++count;
    while (*p != 0 && *p != u',') ++p;
    if (*p == u',') ++p;
  }
  // With no values the node still carries one entry, which reads as 0 from the empty parameter.
  if (count == 0) count = 1;
  EFI_STATUS status = NewNode(ACPI_DEVICE_PATH, ACPI_ADR_DP, 4 + 4 * count, Node);
  if (status != EFI_SUCCESS) return status;
  for (UINTN i = 0; i < count; ++i)
    WriteU32(*Node, 4 + 4 * i, static_cast<UINT32>(ReadNumber(NextParameter(&Parameters))));
  return EFI_SUCCESS;
}

}  // namespace device_path
