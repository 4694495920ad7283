// Device path to text: every node kind of the corpus in the three caller modes, short
// and unterminated nodes, malformed paths and memory running out.
#include <gtest/gtest.h>

#include <memory>

#include "device_path_corpus.h"
#include "fake_boot_services.h"
#include "support/device_path_text.h"

namespace {

using DevicePathToText = FakeFirmware;

// The path sits alone in a heap block of its exact size, so a read past it is caught.
std::unique_ptr<UINT8[]> Exact(const Bytes &b) {
  // The vector's own storage may have spare capacity behind its last byte, where an overread would
  // go unnoticed; this array has none.
  auto p = std::make_unique<UINT8[]>(b.size());
  std::copy(b.begin(), b.end(), p.get());
  return p;
}

// Converts a private copy of the path, narrows the result and frees the pool text, so callers have
// nothing to release. A null result comes back as "<NULL>", which makes a comparison fail with a
// readable message instead of a crash.
std::string ToText(const Bytes &path, bool displayOnly, bool shortcuts, bool *isNull = nullptr) {
  auto block = Exact(path);
  CHAR16 *text = ConvertDevicePathToText(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(block.get()), displayOnly,
                                         shortcuts);
  // Written on both outcomes, so a caller can preset the flag to the value it does not expect and
  // know that a pass comes from this call.
  if (isNull) *isNull = text == nullptr;
  if (!text) return "<NULL>";
  std::string out = Narrow(text);
  gBS->FreePool(text);
  return out;
}

// Covers three of the four flag combinations; display-only without shortcuts has a test of its own
// below.
TEST_F(DevicePathToText, Corpus) {
  for (const CorpusEntry &e : DevicePathCorpus()) {
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(ToText(e.Path, false, false), e.Text);
    EXPECT_EQ(ToText(e.Path, false, true), e.ShortcutText);
    EXPECT_EQ(ToText(e.Path, true, true), e.DisplayText);
  }
}

TEST_F(DevicePathToText, EmptyAndNull) {
  // Called directly because ToText always hands over a block, never a null path.
  EXPECT_EQ(ConvertDevicePathToText(nullptr, FALSE, FALSE), nullptr);
  bool isNull = true;
  // With no nodes given, Path returns just the End Entire node.
  EXPECT_EQ(ToText(Path({}), false, false, &isNull), "");
  EXPECT_FALSE(isNull) << "a lone end node gives a new empty string";
}

TEST_F(DevicePathToText, DisplayOnlyWithoutShortcuts) {
  // The ATA node holds the bytes 0 and 1 and then the 16-bit value 2. Display-only text keeps just
  // the last, giving "Ata(0x2)". With shortcuts off, the vendor node keeps its general VenMsg
  // keyword and GUID.
  Bytes path = Path({Node(3, 1, Fields().U8(0).U8(1).U16(2)),
                     Node(3, 10, Fields().Guid("DFA66065-B419-11D3-9A2D-0090273FC14D"))});
  EXPECT_EQ(ToText(path, true, false), "Ata(0x2)/VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)");
}

TEST_F(DevicePathToText, FlowControlMapThreePrintsNothingForItsNode) {
  Bytes path = Path({Node(2, 1, Fields().U32(0x0A0341D0).U32(0)),
                     Node(3, 10, Fields().Guid("37499A9D-542F-4C89-A026-35DA142094E4").U32(3)),
                     Node(1, 1, Fields().U8(0).U8(1))});
  // The middle node contributes no text but its separator is still written, hence the two slashes.
  // The PCI node stores the function before the device, so the bytes 0 and 1 print as
  // "Pci(0x1,0x0)".
  EXPECT_EQ(ToText(path, false, true), "PciRoot(0x0)//Pci(0x1,0x0)");
}

TEST_F(DevicePathToText, OtherUartValues) {
  // After a 32-bit field that is not printed come baud rate, data bits, parity and stop bits. Zero
  // prints as DEFAULT for the first two and as D for the last two.
  EXPECT_EQ(ToText(Path({Node(3, 14, Fields().U32(0).U64(0).U8(0).U8(0).U8(0))}), false, false),
            "Uart(DEFAULT,DEFAULT,D,D)");
  EXPECT_EQ(ToText(Path({Node(3, 14, Fields().U32(0).U64(9600).U8(7).U8(5).U8(2))}), false, false),
            "Uart(9600,7,S,1.5)");
  // Parity 6 and stop bits 4 lie outside the named values, and each prints as "x".
  EXPECT_EQ(ToText(Path({Node(3, 14, Fields().U32(0).U64(9600).U8(8).U8(6).U8(4))}), false, false),
            "Uart(9600,8,x,x)");
}

TEST_F(DevicePathToText, MacOfOtherInterfaceTypesPrintsAll32Bytes) {
  // The bytes 00 to 1F are all different, so a cut or reordered address would show. Interface type
  // 6 prints all 32 of them, whereas type 0 prints six, as the header-only MAC row further down
  // shows.
  std::string digits = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
  EXPECT_EQ(ToText(Path({Node(3, 11, Fields().Hex(digits).U8(6))}), false, false), "MAC(" + digits + ",0x6)");
}

TEST_F(DevicePathToText, GenericForms) {
  // An unknown subtype prints under its type's keyword with the subtype in decimal, so 99 stays
  // "99"; any data follows as hexadecimal digits.
  EXPECT_EQ(ToText(Path({Node(1, 99)}), false, false), "HardwarePath(99)");
  EXPECT_EQ(ToText(Path({Node(2, 9, Fields().Hex("00"))}), false, false), "AcpiPath(9,00)");
  EXPECT_EQ(ToText(Path({Node(4, 77)}), false, false), "MediaPath(77)");
  EXPECT_EQ(ToText(Path({Node(5, 2)}), false, false), "BbsPath(2)");
  // Type 0x7F with subtype 2 is neither End Instance (0x01) nor End Entire (0xFF), so it prints as
  // an ordinary node of unknown type, with both numbers in decimal: 127 and 2.
  EXPECT_EQ(ToText(Path({Node(0x7F, 0x02)}), false, false), "Path(127,2)");
}

// Nodes shorter than their record, or whose strings run to the node's end without a
// NUL: the missing fields read as zero and every string stops at the node's end.
TEST_F(DevicePathToText, ShortAndUnterminatedNodes) {
  // Name only labels a failure. Text is the full form with both flags off. Example: a PCI node of
  // one byte, 2, supplies only the function, and the missing device reads as 0, giving
  // "Pci(0x0,0x2)". In a UCS-2 string an odd last byte is the low half of a character whose high
  // half reads as zero, so 'b' still prints.
  struct Row {
    const char *Name;
    Bytes Path;
    const char *Text;
  } rows[] = {
      {"mac of header only", Path({Node(3, 11)}), "MAC(000000000000,0x0)"},
      {"pci of one byte", Path({Node(1, 1, Fields().U8(2))}), "Pci(0x0,0x2)"},
      {"ipv6 of header only", Path({Node(3, 13)}),
       "IPv6(0000:0000:0000:0000:0000:0000:0000:0000,0x0,Static,0000:0000:0000:0000:0000:0000:0000:0000)"},
      {"acpi adr of six bytes", Path({Node(2, 3, Fields().U16(0x1234))}), "AcpiAdr(0x1234)"},
      {"acpi adr of header only", Path({Node(2, 3)}), "AcpiAdr(0x0)"},
      {"dns of header only", Path({Node(3, 31)}), "Dns()"},
      {"dns with a partial slot", Path({Node(3, 31, Fields().U8(0).Hex("01020304"))}), "Dns()"},
      {"uri without nul", Path({Node(3, 24, Fields().Ascii("abc", false))}), "Uri(abc)"},
      {"uri empty", Path({Node(3, 24)}), "Uri()"},
      {"iscsi name without nul", Path({Node(3, 19, Fields().U16(0).U16(0).U64(0).U16(0).Ascii("t1", false))}),
       "iSCSI(t1,0x0,0x0,None,None,CHAP_BI,TCP)"},
      {"iscsi of header only", Path({Node(3, 19)}), "iSCSI(,0x0,0x0,None,None,CHAP_BI,TCP)"},
      {"bbs description without nul", Path({Node(5, 1, Fields().U16(2).U16(0).Ascii("disk", false))}),
       "BBS(HD,disk,0x0)"},
      {"acpi ex strings without nul", Path({Node(2, 2, Fields().U32(0).U32(0).U32(0).Ascii("AB", false))}),
       "AcpiEx(@@@0000,@@@0000,0x0,AB,,)"},
      {"acpi ex of header only", Path({Node(2, 2)}), "AcpiExp(@@@0000,@@@0000,)"},
      {"usb wwid odd length: the odd byte reads as a character", Path({Node(3, 16, Fields().U16(0).U16(1).U16(2).Ucs2(u"SN", false).U8('X'))}),
       "UsbWwid(0x1,0x2,0x0,\"SNX\")"},
      {"usb wwid short", Path({Node(3, 16, Fields().U16(7))}), "UsbWwid(0x0,0x0,0x7,\"\")"},
      {"file path without nul", Path({Node(4, 4, Fields().Ucs2(u"ab", false))}), "ab"},
      {"file path odd length", Path({Node(4, 4, Fields().Ucs2(u"a", false).U8('b'))}), "ab"},
      {"wifi of 32 characters", Path({Node(3, 28, Fields().Ascii(std::string(32, 'w'), false))}),
       "Wi-Fi(wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww)"},
      {"vendor of header only", Path({Node(1, 4)}), "VenHw(00000000-0000-0000-0000-000000000000)"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(ToText(r.Path, false, false), r.Text);
  }
}

TEST_F(DevicePathToText, MalformedPathsGiveNull) {
  // Bytes 2 and 3 are the node's length. With 0, stepping to the next node would stay on this one
  // for ever.
  Bytes zeroLength = {0x01, 0x01, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  // A length of 3 is less than the 4-byte header, so the next node would begin inside this one.
  Bytes shortLength = {0x01, 0x01, 0x03, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  // An end node is a bare header of 4 bytes; this one claims 5 and is refused, although the fifth
  // byte is present.
  Bytes longEnd = {0x7F, 0xFF, 0x05, 0x00, 0x00};
  for (const Bytes *b : {&zeroLength, &shortLength, &longEnd}) {
    bool isNull = false;
    ToText(*b, false, false, &isNull);
    EXPECT_TRUE(isNull);
  }
}

// Lets the conversion fail one allocation later in each round until it succeeds. Every round must
// give either null or the complete text, and what a failed round had already allocated must be
// freed, since the fixture checks pool memory at the end.
TEST_F(DevicePathToText, MemoryRunningOutNeverGivesAPartialText) {
  const Bytes &path = DevicePathCorpus()[0].Path;
  const Bytes longer = Path({Node(2, 1, Fields().U32(0x0A0341D0).U32(0)), Node(1, 1, Fields().U8(2).U8(0x1F)),
                       Node(3, 18, Fields().U16(0).U16(0xFFFF).U16(0)), Node(4, 4, Fields().Ucs2(u"\\EFI"))});
  for (const Bytes *b : {&path, &longer}) {
    // Taken before any failure is set up, as the reference for the rounds below.
    std::string full = ToText(*b, false, false);
    bool sawSuccess = false;
    // The limit of 100 keeps a conversion that never succeeds from looping for ever; the check
    // after the loop then reports it.
    for (int n = 0; !sawSuccess && n < 100; ++n) {
      FailAllocationAfter(n);
      bool isNull = false;
      std::string text = ToText(*b, false, false, &isNull);
      // Turns the failures off again; the reference text of the next path needs working
      // allocations.
      FailAllocationAfter(-1);
      if (!isNull) {
        EXPECT_EQ(text, full) << "after " << n << " allocations";
        sawSuccess = true;
      }
    }
    EXPECT_TRUE(sawSuccess);
  }
}

}  // namespace
