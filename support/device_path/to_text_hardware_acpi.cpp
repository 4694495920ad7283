// Text of hardware and ACPI nodes, and the vendor form shared with the media type.
#include "node_reader.h"
#include "support/device_path.h"
#include "to_text.h"

namespace device_path {

namespace {

// Compressed EISA id: three 5-bit letters (1 is "A") and a 16-bit product number.
void AppendEisaId(TextBuilder *b, UINT32 id) {
  // Each letter is its 5-bit value plus 0x40, so 1 gives "A". With 0x0A0341D0, the low half 0x41D0
  // splits into 16, 14 and 16, which is "PNP", and the high half makes it "PNP0A03".
  AppendToTextBuilder(b, u"%c%c%c%04X", static_cast<UINTN>(((id >> 10) & 0x1F) + 0x40),
                      static_cast<UINTN>(((id >> 5) & 0x1F) + 0x40), static_cast<UINTN>((id & 0x1F) + 0x40),
                      id >> 16);
}

// The result points into the node itself, so it is good only while the walker's copy lives, that
// is, during one formatter call.
const CHAR8 *NodeString8(const EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  return reinterpret_cast<const CHAR8 *>(NodeBytes(node) + offset);
}

// Counts the NUL too, so adding the result to a string's start gives the start of the next one; an
// empty string gives 1.
UINTN String8Size(const CHAR8 *s) {
  UINTN n = 0;
  while (s[n] != 0) ++n;
  return n + 1;
}

}  // namespace

DEVICE_PATH_FORMATTER(FormatPci) {
  // The byte at offset 5 is printed before the one at offset 4: bytes 0 and 2 at offsets 4 and 5
  // give "Pci(0x2,0x0)".
  AppendToTextBuilder(Builder, u"Pci(0x%x,0x%x)", ReadU8(Node, 5), ReadU8(Node, 4));
}

DEVICE_PATH_FORMATTER(FormatPcCard) { AppendToTextBuilder(Builder, u"PcCard(0x%x)", ReadU8(Node, 4)); }

DEVICE_PATH_FORMATTER(FormatMemoryMapped) {
  AppendToTextBuilder(Builder, u"MemoryMapped(0x%x,0x%lx,0x%lx)", ReadU32(Node, 4), ReadU64(Node, 8),
                      ReadU64(Node, 16));
}

DEVICE_PATH_FORMATTER(FormatVendor) {
  // FormatMessagingVendor falls back to this formatter, hence the "Msg" case; a type that is
  // neither hardware nor messaging is written as media.
  const CHAR16 *kind = Node->Type == HARDWARE_DEVICE_PATH ? u"Hw" : Node->Type == MESSAGING_DEVICE_PATH ? u"Msg" : u"Media";
  AppendToTextBuilder(Builder, u"Ven%s(%g", kind, NodeBytes(Node) + 4);
  UINTN length = DeviceNodeLength(Node);
  // The header takes 4 bytes and the GUID 16. A length of 24 leaves 4 data bytes, printed as 8 hex
  // digits; the test also keeps the unsigned subtraction from wrapping on a shorter node.
  if (length > 20) {
    AppendToTextBuilder(Builder, u",");
    AppendHexBytes(Builder, Node, 20, length - 20);
  }
  AppendToTextBuilder(Builder, u")");
}

DEVICE_PATH_FORMATTER(FormatController) { AppendToTextBuilder(Builder, u"Ctrl(0x%x)", ReadU32(Node, 4)); }

DEVICE_PATH_FORMATTER(FormatBmc) {
  AppendToTextBuilder(Builder, u"BMC(0x%x,0x%lx)", ReadU8(Node, 4), ReadU64(Node, 5));
}

DEVICE_PATH_FORMATTER(FormatAcpi) {
  UINT32 hid = ReadU32(Node, 4);
  UINT32 uid = ReadU32(Node, 8);
  // Only ids whose low half spells PNP have names below; others keep the full 32-bit id in the
  // text.
  if ((hid & 0xFFFF) != PNP_EISA_ID_CONST) {
    AppendToTextBuilder(Builder, u"Acpi(0x%08x,0x%x)", hid, uid);
    return;
  }
  const CHAR16 *format = nullptr;
  switch (hid >> 16) {
    case 0x0A03: format = u"PciRoot(0x%x)"; break;
    case 0x0A08: format = u"PcieRoot(0x%x)"; break;
    case 0x0604: format = u"Floppy(0x%x)"; break;
    case 0x0301: format = u"Keyboard(0x%x)"; break;
    case 0x0501: format = u"Serial(0x%x)"; break;
    case 0x0401: format = u"ParallelPort(0x%x)"; break;
    default:
      AppendToTextBuilder(Builder, u"Acpi(PNP%04x,0x%x)", hid >> 16, uid);
      return;
  }
  // The default case has returned, so format is set here. Each format string must take exactly one
  // number, the uid.
  AppendToTextBuilder(Builder, format, uid);
}

DEVICE_PATH_FORMATTER(FormatAcpiEx) {
  UINT32 hid = ReadU32(Node, 4);
  UINT32 uid = ReadU32(Node, 8);
  UINT32 cid = ReadU32(Node, 12);
  // The three strings follow one another; the zeroed tail of the copy ends each of them
  // at the node's end at the latest.
  const CHAR8 *hidStr = NodeString8(Node, 16);
  // Stored order is hid, uid, cid, and each start depends on the string before it. If the first is
  // empty and the second is "A", they start at offsets 16, 17 and 19.
  const CHAR8 *uidStr = hidStr + String8Size(hidStr);
  const CHAR8 *cidStr = uidStr + String8Size(uidStr);

  // Tested before AllowShortcuts, so this form is used whatever the caller asked for.
  if (hidStr[0] == 0 && cidStr[0] == 0 && uid == 0) {
    AppendToTextBuilder(Builder, u"AcpiExp(");
    AppendEisaId(Builder, hid);
    AppendToTextBuilder(Builder, u",");
    AppendEisaId(Builder, cid);
    AppendToTextBuilder(Builder, u",%a)", uidStr);
    return;
  }
  // Here a nonzero number wins over its string, and the order is hid, uid, cid; the full form
  // below puts cid second.
  if (AllowShortcuts) {
    AppendToTextBuilder(Builder, u"AcpiEx(");
    if (hid != 0)
      AppendEisaId(Builder, hid);
    else
      AppendToTextBuilder(Builder, u"%a", hidStr);
    if (uid != 0)
      AppendToTextBuilder(Builder, u",0x%x,", uid);
    else
      AppendToTextBuilder(Builder, u",%a,", uidStr);
    if (cid != 0)
      AppendEisaId(Builder, cid);
    else
      AppendToTextBuilder(Builder, u"%a", cidStr);
    AppendToTextBuilder(Builder, u")");
    return;
  }
  AppendToTextBuilder(Builder, u"AcpiEx(");
  // The full form writes numbers and strings alike, zero or not; an id of 0 comes out as
  // "@@@0000".
  AppendEisaId(Builder, hid);
  AppendToTextBuilder(Builder, u",");
  AppendEisaId(Builder, cid);
  AppendToTextBuilder(Builder, u",0x%x,%a,%a,%a)", uid, hidStr, cidStr, uidStr);
}

DEVICE_PATH_FORMATTER(FormatAcpiAdr) {
  AppendToTextBuilder(Builder, u"AcpiAdr(0x%x", ReadU32(Node, 4));
  UINTN length = DeviceNodeLength(Node);
  // The first value fills bytes 4 to 7. A length of 16 gives (16 - 8) / 4 = 2 more; a remainder
  // under 4 bytes is dropped, and a length below 8 gives none instead of wrapping.
  UINTN further = length >= 8 ? (length - 8) / 4 : 0;
  for (UINTN i = 0; i < further; ++i) AppendToTextBuilder(Builder, u",0x%x", ReadU32(Node, 8 + 4 * i));
  AppendToTextBuilder(Builder, u")");
}

}  // namespace device_path
