// Device path from text: the corpus both ways, the parameter rules and malformed texts.
#include <gtest/gtest.h>

#include <memory>

#include "device_path_corpus.h"
#include "fake_boot_services.h"
#include "support/device_path.h"
#include "support/device_path_text.h"

namespace {

using DevicePathFromText = FakeFirmware;

const CorpusEntry &Entry(const std::string &name) {
  for (const CorpusEntry &e : DevicePathCorpus())
    if (e.Name == name) return e;
  ADD_FAILURE() << "no corpus entry " << name;
  return DevicePathCorpus().front();
}

// The text sits alone in a heap block of its exact size, so a read past it is caught.
bool FromText(const std::u16string &text, Bytes *path) {
  auto block = std::make_unique<CHAR16[]>(text.size() + 1);
  std::copy(text.begin(), text.end(), block.get());
  block[text.size()] = 0;
  EFI_DEVICE_PATH_PROTOCOL *p = ConvertTextToDevicePath(block.get());
  if (!p) return false;
  const UINT8 *b = reinterpret_cast<const UINT8 *>(p);
  *path = Bytes(b, b + GetDevicePathSize(p));
  gBS->FreePool(p);
  return true;
}

Bytes FromText(const std::string &text) {
  Bytes path;
  EXPECT_TRUE(FromText(Widen(text), &path)) << text;
  return path;
}

std::string ToText(const Bytes &path) {
  CHAR16 *text = ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(path.data()), FALSE, FALSE);
  if (!text) return "<NULL>";
  std::string out = Narrow(text);
  gBS->FreePool(text);
  return out;
}

// Where printing and reading do not meet, by the rules of the two directions:
// Where printing and reading do not meet, by the rules of the two directions: IPv4 and
// IPv6 nodes without gateway (19 and 44 bytes) print without it, but are always built
// full-length (27 and 60 bytes).
bool ReadsBackAsAnother(const std::string &name) { return name == "ipv4_short" || name == "ipv6_short"; }

// The corpus texts (without shortcuts) read back as the paths they came from.
TEST_F(DevicePathFromText, CorpusTextsReadBackAsTheirPaths) {
  for (const CorpusEntry &e : DevicePathCorpus()) {
    SCOPED_TRACE(e.Name);
    if (e.Name == "ipv4_short" || e.Name == "ipv6_short") {
      Bytes read = FromText(e.Text);
      EXPECT_EQ(read.size(), e.Name == "ipv4_short" ? 27u + 4 : 60u + 4);
      continue;
    }
    EXPECT_EQ(FromText(e.Text), e.Path) << e.Text;
  }
}

TEST_F(DevicePathFromText, PathToTextToPath) {
  for (const CorpusEntry &e : DevicePathCorpus()) {
    SCOPED_TRACE(e.Name);
    if (ReadsBackAsAnother(e.Name)) continue;
    std::string text = ToText(e.Path);
    Bytes again = FromText(text);
    EXPECT_EQ(ToText(again), text);
  }
}

TEST_F(DevicePathFromText, TextToPathToText) {
  const char *texts[] = {
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)",
      "PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x0)/Pci(0x2,0x0)",
      "PcieRoot(0x2)/Pci(0x0,0x0)/NVMe(0x1,01-02-03-04-05-06-07-08)/HD(1,GPT,A1B2C3D4-E5F6-4789-ABCD-EF0123456789,"
      "0x800,0x100000)/\\EFI\\BOOT\\BOOTAA64.EFI",
      "PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.1.1,TCP,Static,192.168.1.10,192.168.1.254,"
      "255.255.255.0)/Uri(http://boot/x.efi)",
      "VenHw(3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A2,0102)/Uart(115200,8,N,1)/VenMsg(DFA66065-B419-11D3-9A2D-"
      "0090273FC14D)",
      "Fv(3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A2)/FvFile(FE800000-0000-0000-0123-456789ABCDEF)",
      "SasEx(0x5000000000000001,0x0000000000000000,0x1,SAS,External,Expanded,0x3)",
      "USB(0x1,0x0)/UsbMassStorage(0x781,0x5567,0x6,0x50)/Unit(0x0)",
      "AcpiEx(PNP0A08,PNP0A03,0x1,H,C,U)",
      "BBS(Network,Boot agent,0x3)",
      "Dns(2001:0DB8:0000:0000:0000:0000:0000:0053,2001:0DB8:0000:0000:0000:0000:0000:0054)",
  };
  for (const char *t : texts) EXPECT_EQ(ToText(FromText(std::string(t))), t);
}

TEST_F(DevicePathFromText, ShortcutTextsReadBack) {
  // The shortcut keywords build the vendor nodes they stand for.
  EXPECT_EQ(FromText("VenUtf8()"), Path({Node(3, 10, Fields().Guid("AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88"))}));
  EXPECT_EQ(FromText("VenPcAnsi()"), Path({Node(3, 10, Fields().Guid("E0C14753-F9BE-11D2-9A0C-0090273FC14D"))}));
  EXPECT_EQ(FromText("UartFlowCtrl(XonXoff)"),
            Path({Node(3, 10, Fields().Guid("37499A9D-542F-4C89-A026-35DA142094E4").U32(2))}));
  // The debug port node is one byte longer than its GUID needs.
  EXPECT_EQ(FromText("DebugPort()"), Path({Node(3, 10, Fields().Guid("EBA4E8D2-3858-41EC-A281-2647BA9660D0").U8(0))}));
  EXPECT_EQ(FromText("SAS(0x5000C50012345678,0x0,0x0,SAS,Internal,Direct,0,0x0)"), Entry("sas").Path);
  EXPECT_EQ(FromText("VirtualCD(0x1000,0x1FFF,1)"), Entry("virtual_cd").Path);
}

TEST_F(DevicePathFromText, EdgeCases) {
  Bytes acpi = Node(2, 1, Fields().U32(0x0A0341D0).U32(0));
  EXPECT_EQ(FromText("PciRoot(0x0)/Pci(0x1,0x0)"), Path({acpi, Node(1, 1, Fields().U8(0).U8(1))}));
  Bytes twoInstances = Path({acpi, Node(1, 1, Fields().U8(0).U8(1)), EndInstance, acpi, Node(1, 1, Fields().U8(0).U8(2))});
  EXPECT_EQ(FromText("PciRoot(0)/Pci(1,0),PciRoot(0)/Pci(2,0)"), twoInstances);
  EXPECT_EQ(FromText("PciRoot(0)/Pci(1,0),/PciRoot(0)/Pci(2,0)"), twoInstances);
  Bytes file = FromText("\\EFI\\BOOT\\BOOTAA64.EFI");
  EXPECT_EQ(file, Path({Node(4, 4, Fields().Ucs2(u"\\EFI\\BOOT\\BOOTAA64.EFI"))}));
  EXPECT_EQ(file.size(), 50u + 4);
  EXPECT_EQ(FromText("Pci(0x1F,2"), Path({})) << "unbalanced: the lone end node";
  EXPECT_EQ(FromText("Uart(DEFAULT,DEFAULT,N,1)"), Path({Node(3, 14, Fields().U32(0).U64(115200).U8(8).U8(1).U8(1))}));
  EXPECT_EQ(FromText("MAC(525400123456,0x1)"), Path({Node(3, 11, Fields().Hex("525400123456").Zeros(26).U8(1))}));
  EXPECT_EQ(FromText("MAC(5254,0x1)"), Path({Node(3, 11, Fields().Zeros(32).U8(1))}));
  EXPECT_EQ(FromText("Dns()"), Path({}));
  EXPECT_EQ(FromText("Dns(192.168.0.1,10.0.0.1)"),
            Path({Node(3, 31, Fields().U8(0).Hex("C0A80001").Zeros(12).Hex("0A000001").Zeros(12))}));
  EXPECT_EQ(FromText("FibreEx(0x1122334455667788,0x0)"),
            Path({Node(3, 21, Fields().U32(0).Hex("1122334455667788").Zeros(8))}));
  EXPECT_EQ(ToText(FromText("FibreEx(0x1122334455667788,0x0)")), "FibreEx(0x1122334455667788,0x0000000000000000)");
  EXPECT_EQ(FromText(""), Path({}));
}

TEST_F(DevicePathFromText, Numbers) {
  auto ctrl = [](uint32_t v) { return Path({Node(1, 5, Fields().U32(v))}); };
  EXPECT_EQ(FromText("Ctrl(x10)"), ctrl(0)) << "x without a leading 0 reads as 0";
  EXPECT_EQ(FromText("Ctrl(0x10)"), ctrl(16));
  EXPECT_EQ(FromText("Ctrl(16)"), ctrl(16));
  EXPECT_EQ(FromText("Ctrl(0X1f)"), ctrl(31));
  EXPECT_EQ(FromText("Ctrl( 007)"), ctrl(7));
  EXPECT_EQ(FromText("Ctrl(12abc)"), ctrl(12));
  EXPECT_EQ(FromText("Ctrl()"), ctrl(0));
  EXPECT_EQ(FromText("Ctrl(99999999999999999999999)"), ctrl(0xFFFFFFFF)) << "all ones, cut to 32 bits";
  EXPECT_EQ(FromText("Ctrl(0x123456789)"), ctrl(0x23456789)) << "cut to the field's width";
  EXPECT_EQ(FromText("BMC(1,1000)"), Path({Node(1, 6, Fields().U8(1).U64(0x1000))})) << "always hexadecimal";
  EXPECT_EQ(FromText("I1394(0001020304050607)"), Entry("i1394").Path);
}

TEST_F(DevicePathFromText, GuidsHexBytesAndEisaIds) {
  Bytes zeroGuid = Path({Node(4, 7, Fields().Zeros(16))});
  EXPECT_EQ(FromText("Fv(3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A)"), zeroGuid) << "one digit short";
  EXPECT_EQ(FromText("Fv(3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A2F)"), zeroGuid) << "one digit over";
  EXPECT_EQ(FromText("Fv(3B1C6A2E 7F4D-4E9A-8C21-5D6E7F8091A2)"), zeroGuid) << "no dash";
  EXPECT_EQ(FromText("Fv(3b1c6a2e-7f4d-4e9a-8c21-5d6e7f8091a2)"), Path({Node(4, 7, Fields().Guid(Guid1))}));
  EXPECT_EQ(FromText("VenHw(3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A2,ABC)"),
            Path({Node(1, 4, Fields().Guid(Guid1).Zeros(2))}))
      << "an odd digit count sizes the data but leaves it zero";
  EXPECT_EQ(FromText("VenHw(3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A2,0G)"), Path({Node(1, 4, Fields().Guid(Guid1).Zeros(1))}));
  EXPECT_EQ(FromText("Path(1,99,ABCDE)"), Path({Node(1, 99, Fields().Hex("ABCD"))})) << "odd last digit dropped";
  EXPECT_EQ(FromText("HardwarePath(99,ABCD)"), Path({Node(1, 99, Fields().Hex("ABCD"))}));
  EXPECT_EQ(FromText("Acpi(PNP0A03,0)"), Path({Node(2, 1, Fields().U32(0x0A0341D0).U32(0))}));
  // A hardware id that is no EISA name is printed, and read, as its number.
  EXPECT_EQ(FromText("Acpi(0x12345678,0x0)"), Path({Node(2, 1, Fields().U32(0x12345678).U32(0))}));
  EXPECT_EQ(ToText(FromText("Acpi(0x12345678,0x0)")), "Acpi(0x12345678,0x0)");
  EXPECT_EQ(FromText("Acpi(PN,0)"), Path({Node(2, 1, Fields().U32(0).U32(0))}));
  EXPECT_EQ(FromText("AcpiAdr()"), Path({Node(2, 3, Fields().U32(0))}));
  EXPECT_EQ(FromText("AcpiAdr(1,2,,3)"), Path({Node(2, 3, Fields().U32(1).U32(2))})) << "up to the first empty one";
}

TEST_F(DevicePathFromText, KeywordsAndFileNames) {
  // A keyword counts only when "(" follows it; otherwise the text is a file name.
  EXPECT_EQ(FromText("Pci"), Path({Node(4, 4, Fields().Ucs2(u"Pci"))}));
  EXPECT_EQ(FromText("pci(1,0)"), Path({Node(4, 4, Fields().Ucs2(u"pci(1,0)"))})) << "keywords are case-sensitive";
  EXPECT_EQ(FromText("Unknown(1)"), Path({Node(4, 4, Fields().Ucs2(u"Unknown(1)"))}));
  EXPECT_EQ(FromText("EFI/BOOT"), Path({Node(4, 4, Fields().Ucs2(u"EFI")), Node(4, 4, Fields().Ucs2(u"BOOT"))}));
  EXPECT_EQ(FromText("UsbWwid(1,2,3,\"a\")"), Path({Node(3, 16, Fields().U16(3).U16(1).U16(2).Ucs2(u"a", false))}));
  EXPECT_EQ(FromText("UsbWwid(1,2,3,\")"), Path({Node(3, 16, Fields().U16(3).U16(1).U16(2).Ucs2(u"\"", false))}));
  EXPECT_EQ(FromText("Wi-Fi(" + std::string(40, 's') + ")"), Path({Node(3, 28, Fields().Ascii(std::string(32, 's'), false))}));
}

// Malformed texts: separators and parentheses in odd places are read as the walker's
// rules say, never past the text.
TEST_F(DevicePathFromText, MalformedTexts) {
  Bytes pci = Node(1, 1, Fields().U8(0).U8(1));
  struct Row {
    const char *Text;
    Bytes Path;
  } rows[] = {
      {"Pci(1,0", Path({})},
      {"Pci(", Path({})},
      {"Pci(1,0))", Path({})},
      {"PciRoot(0)/Pci(1,0", Path({Node(2, 1, Fields().U32(0x0A0341D0).U32(0))})},
      {"(((", Path({})},
      {"//,,)(", Path({})},
      {")Pci(1,0)", Path({pci})},
      {"Pci(1,0)/", Path({pci})},
      {"Pci(1,0)//", Path({pci})},
      {"Pci(1,0),", Path({pci, EndInstance})},
      {"Pci(1/x)", Path({pci})},
      {"Pci)(", Path({Node(4, 4, Fields().Ucs2(u"Pci)("))})},
      {"Pci(1,0,7,8)", Path({pci})},
      {"Pci(1,0)x", Path({pci})},  // what follows the ")" is not looked at
      {"Uri(a,b)", Path({Node(3, 24, Fields().Ascii("a,b", false))})},
      {"Ctrl(0x)", Path({Node(1, 5, Fields().U32(0))})},
      {"Sata(-1,+2,3)", Path({Node(3, 18, Fields().U16(0).U16(0).U16(3))})},
  };
  for (const Row &r : rows) EXPECT_EQ(FromText(std::string(r.Text)), r.Path) << r.Text;
}

// Texts whose nodes cannot be built make the whole conversion fail, rather than giving
// back a path with the nodes before them silently dropped.
TEST_F(DevicePathFromText, RefusedTexts) {
  Bytes ignored;
  EXPECT_FALSE(FromText(u"PciRoot(0)/Path(127,255,00000000)/Pci(1,0)", &ignored))
      << "an end node of length 8 would make the path malformed";
  std::u16string longName(32765, u'a');
  EXPECT_FALSE(FromText(longName, &ignored)) << "a file-path node over 65535 bytes";
  std::u16string longestName(32764, u'a');
  EXPECT_TRUE(FromText(longestName, &ignored));
  EXPECT_EQ(ignored.size(), 65534u + 4);
  std::u16string longUri = u"Uri(" + std::u16string(65532, u'u') + u")";
  EXPECT_FALSE(FromText(longUri, &ignored));
  std::u16string maxUri = u"Uri(" + std::u16string(65531, u'u') + u")";
  EXPECT_TRUE(FromText(maxUri, &ignored));
  std::u16string adrs = u"AcpiAdr(";
  for (int i = 0; i < 16383; ++i) adrs += u"1,";
  adrs += u"1)";
  EXPECT_FALSE(FromText(adrs, &ignored)) << "16384 values: 65540 bytes";
  std::u16string iscsi = u"iSCSI(" + std::u16string(65517, u'n') + u",1,0,None,None,None,TCP)";
  EXPECT_FALSE(FromText(iscsi, &ignored));
  std::u16string bbs = u"BBS(HD," + std::u16string(65527, u'd') + u",0)";
  EXPECT_FALSE(FromText(bbs, &ignored));
  std::u16string wwid = u"UsbWwid(1,2,3," + std::u16string(32763, u's') + u")";
  EXPECT_FALSE(FromText(wwid, &ignored));
  EXPECT_EQ(ConvertTextToDevicePath(nullptr), nullptr);
}

TEST_F(DevicePathFromText, MemoryRunningOutGivesNull) {
  const std::u16string text = u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0),\\EFI";
  Bytes full;
  ASSERT_TRUE(FromText(text, &full));
  bool sawSuccess = false;
  for (int n = 0; !sawSuccess && n < 100; ++n) {
    FailAllocationAfter(n);
    Bytes path;
    bool ok = FromText(text, &path);
    FailAllocationAfter(-1);
    if (ok) {
      EXPECT_EQ(path, full) << "after " << n << " allocations";
      sawSuccess = true;
    }
  }
  EXPECT_TRUE(sawSuccess);
}

}  // namespace
