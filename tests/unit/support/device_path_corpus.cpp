/*
 * Supplies a table of binary device paths, each paired with the text it stands for, covering
 * hardware, ACPI, messaging, media and BIOS boot nodes as well as unknown types. Node takes a
 * type, a subtype and the fields in stored order, and Path joins nodes into one path. Fields are
 * written with explicit widths, so an entry fixes the byte layout and the printed form together.
 * Small helpers build the nodes that several entries share or that need optional parts.
 */
#include "device_path_corpus.h"

namespace {

// Makes a std::string of a GUID's text so that it can be joined to literals with +; two plain
// character pointers cannot be added.
std::string G(const char *g) { return g; }

// The first field is a compressed ACPI id: the low half 0x41D0 stands for the letters PNP and the
// high half is the number, so this is PNP0A03. The id chooses the keyword, which is why other
// entries of the same type and subtype print as PcieRoot, Floppy or Keyboard. An id with 0x41D0
// but no keyword prints as Acpi(PNP0A05,0x2), and one with another low half is shown as a plain
// hex number.
Bytes PciRoot(uint32_t uid) { return Node(2, 1, Fields().U32(0x0A0341D0).U32(uid)); }
// The node stores the function before the device, while the text gives the device first: Pci(0x1F,
// 2) is stored as 02 1F and printed as Pci(0x1F,0x2). Swapping the two fields here would break
// each path that uses it.
Bytes Pci(uint8_t device, uint8_t function) { return Node(1, 1, Fields().U8(function).U8(device)); }
// The GUID comes first and any data follows directly, with no length of its own; the node's length
// tells where the data ends. The general text prints that data as hex bytes in stored order, so
// the 32-bit value 1 of uart_flow shows as 01000000. Certain GUIDs also have a keyword, and for
// those the entry carries a second text, such as UartFlowCtrl(Hardware).
Bytes MsgVendor(const char *guid, const Fields &data = Fields()) {
  return Node(3, 10, Fields().Guid(guid).Raw(data.Get()));
}
// Builds the IPv6 node in two lengths. The short one has 39 bytes of fields and ends after the
// address origin; the full one adds a prefix length and a gateway, 17 bytes more. Both start with
// the same bytes, so only the node's length tells them apart, and the text of the short one must
// stop after the local address.
Bytes Ipv6Node(bool full) {
  Fields f;
  // The local address (ending in 2) is stored before the remote one (ending in 1), but the text
  // starts with the remote address. Two ports follow, then protocol 6, which prints as TCP, and
  // the origin byte. Here 0 means Static, unlike the IPv4 entries, where 1 is Static and 0 is
  // DHCP. The ports appear in neither text.
  f.Hex("20010DB8000000000000000000000002").Hex("20010DB8000000000000000000000001").U16(0).U16(0).U16(6).U8(0);
  // The prefix length 64 prints in hex as 0x40, followed by the gateway address.
  if (full) f.U8(64).Hex("20010DB80000000000000000000000FF");
  return Node(3, 13, f);
}

}  // namespace

// An entry is a name, the path's bytes and the full text, then up to two further texts. The fourth
// field is the shortcut form, such as VenPcAnsi() for a vendor GUID; the fifth is a shortened
// form, such as CDROM(0x0) for CDROM(0x0,0x10,0x2000). The fields are positional, so an entry with
// a fifth text has to give a fourth as well.
const std::vector<CorpusEntry> &DevicePathCorpus() {
  // Fixed-size fields are padded by hand: a MAC address is 6 bytes plus 26 zeros, an IPv4 address
  // in a Dns node 4 plus 12, and an MBR signature 4 plus 12. Some values pick the words that are
  // printed. In the SasEx entries topology 0x0312 means SATA with a bay byte of 3, shown counted
  // from one as 0x4. USB class 3 prints as UsbHID without its class byte, while class 0xFF has no
  // keyword and prints all three class bytes. NVMe prints its 8 id bytes in reverse.
  static const std::vector<CorpusEntry> corpus = {
      // Hardware
      {"pci", Path({PciRoot(0), Pci(0x1F, 2)}), "PciRoot(0x0)/Pci(0x1F,0x2)"},
      {"pccard", Path({Node(1, 2, Fields().U8(3))}), "PcCard(0x3)"},
      {"memory_mapped", Path({Node(1, 3, Fields().U32(11).U64(0x10000).U64(0x1FFFF))}),
       "MemoryMapped(0xB,0x10000,0x1FFFF)"},
      {"hw_vendor", Path({Node(1, 4, Fields().Guid(Guid1))}), "VenHw(" + G(Guid1) + ")"},
      {"hw_vendor_data", Path({Node(1, 4, Fields().Guid(Guid1).Hex("01AB"))}), "VenHw(" + G(Guid1) + ",01AB)"},
      {"controller", Path({Node(1, 5, Fields().U32(1))}), "Ctrl(0x1)"},
      {"bmc", Path({Node(1, 6, Fields().U8(1).U64(0xFED00000))}), "BMC(0x1,0xFED00000)"},
      // ACPI
      {"pcie_root", Path({Node(2, 1, Fields().U32(0x0A0841D0).U32(1))}), "PcieRoot(0x1)"},
      {"floppy", Path({Node(2, 1, Fields().U32(0x060441D0).U32(0))}), "Floppy(0x0)"},
      {"keyboard", Path({Node(2, 1, Fields().U32(0x030141D0).U32(0))}), "Keyboard(0x0)"},
      {"serial", Path({Node(2, 1, Fields().U32(0x050141D0).U32(1))}), "Serial(0x1)"},
      {"parallel", Path({Node(2, 1, Fields().U32(0x040141D0).U32(0))}), "ParallelPort(0x0)"},
      {"acpi_pnp", Path({Node(2, 1, Fields().U32(0x0A0541D0).U32(2))}), "Acpi(PNP0A05,0x2)"},
      {"acpi_other", Path({Node(2, 1, Fields().U32(0x00011234).U32(2))}), "Acpi(0x00011234,0x2)"},
      {"acpi_exp", Path({Node(2, 2, Fields().U32(0x0A0841D0).U32(0).U32(0x0A0341D0).Ascii("").Ascii("XYZ").Ascii(""))}),
       "AcpiExp(PNP0A08,PNP0A03,XYZ)"},
      {"acpi_ex", Path({Node(2, 2, Fields().U32(0x0A0841D0).U32(1).U32(0x0A0341D0).Ascii("").Ascii("").Ascii(""))}),
       "AcpiEx(PNP0A08,PNP0A03,0x1,,,)", "AcpiEx(PNP0A08,0x1,PNP0A03)"},
      {"acpi_ex_strings",
       Path({Node(2, 2, Fields().U32(0).U32(0).U32(0).Ascii("ABC0001").Ascii("U1").Ascii(""))}),
       "AcpiEx(@@@0000,@@@0000,0x0,ABC0001,,U1)", "AcpiEx(ABC0001,U1,)"},
      {"acpi_adr", Path({Node(2, 3, Fields().U32(0x80010100))}), "AcpiAdr(0x80010100)"},
      {"acpi_adr_two", Path({Node(2, 3, Fields().U32(0x80010100).U32(0x80010200))}),
       "AcpiAdr(0x80010100,0x80010200)"},
      // Messaging: storage buses
      {"atapi", Path({Node(3, 1, Fields().U8(1).U8(0).U16(0))}), "Ata(Secondary,Master,0x0)", "", "Ata(0x0)"},
      {"scsi", Path({Node(3, 2, Fields().U16(2).U16(0))}), "Scsi(0x2,0x0)"},
      {"fibre", Path({Node(3, 3, Fields().U32(0).U64(0x1122334455667788).U64(1))}), "Fibre(0x1122334455667788,0x1)"},
      {"fibre_ex", Path({Node(3, 21, Fields().U32(0).Hex("1122334455667788").Hex("0000000000000001"))}),
       "FibreEx(0x1122334455667788,0x0000000000000001)"},
      {"sas_ex", Path({Node(3, 22, Fields().Hex("5000000000000001").Hex("0000000000000000").U16(0x0001).U16(1))}),
       "SasEx(0x5000000000000001,0x0000000000000000,0x1,SAS,Internal,Direct,0)"},
      {"sas_ex_bay", Path({Node(3, 22, Fields().Hex("5000000000000002").Hex("0000000000000003").U16(0x0312).U16(0))}),
       "SasEx(0x5000000000000002,0x0000000000000003,0x0,SATA,Internal,Direct,0x4)"},
      {"sas_ex_none", Path({Node(3, 22, Fields().Hex("5000000000000003").Hex("0000000000000000").U16(0).U16(0))}),
       "SasEx(0x5000000000000003,0x0000000000000000,0x0,NoTopology,0,0,0)"},
      {"nvme", Path({Node(3, 23, Fields().U32(1).Hex("0102030405060708"))}), "NVMe(0x1,08-07-06-05-04-03-02-01)"},
      {"ufs", Path({Node(3, 25, Fields().U8(0).U8(1))}), "UFS(0x0,0x1)"},
      {"sd", Path({Node(3, 26, Fields().U8(2))}), "SD(0x2)"},
      {"emmc", Path({Node(3, 29, Fields().U8(0))}), "eMMC(0x0)"},
      {"i1394", Path({Node(3, 4, Fields().U32(0).U64(0x0001020304050607))}), "I1394(0001020304050607)"},
      {"usb", Path({PciRoot(0), Pci(0x14, 0), Node(3, 5, Fields().U8(1).U8(0))}),
       "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)"},
      {"usb_wwid", Path({Node(3, 16, Fields().U16(0).U16(0x1234).U16(0x5678).Ucs2(u"SN01", false))}),
       "UsbWwid(0x1234,0x5678,0x0,\"SN01\")"},
      {"unit", Path({Node(3, 17, Fields().U8(3))}), "Unit(0x3)"},
      {"usb_hid", Path({Node(3, 15, Fields().U16(0x046D).U16(0xC52B).U8(3).U8(1).U8(2))}),
       "UsbHID(0x46D,0xC52B,0x1,0x2)"},
      {"usb_mass_storage", Path({Node(3, 15, Fields().U16(0x0781).U16(0x5567).U8(8).U8(6).U8(0x50))}),
       "UsbMassStorage(0x781,0x5567,0x6,0x50)"},
      {"usb_dfu", Path({Node(3, 15, Fields().U16(1).U16(2).U8(254).U8(1).U8(3))}),
       "UsbDeviceFirmwareUpdate(0x1,0x2,0x3)"},
      {"usb_class", Path({Node(3, 15, Fields().U16(1).U16(2).U8(0xFF).U8(0).U8(0))}),
       "UsbClass(0x1,0x2,0xFF,0x0,0x0)"},
      {"sata", Path({PciRoot(0), Pci(0x1F, 2), Node(3, 18, Fields().U16(0).U16(0xFFFF).U16(0))}),
       "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"},
      {"i2o", Path({Node(3, 6, Fields().U32(5))}), "I2O(0x5)"},
      // Messaging: network
      {"mac", Path({Node(3, 11, Fields().Hex("525400123456").Zeros(26).U8(1))}), "MAC(525400123456,0x1)"},
      {"ipv4", Path({Node(3, 12, Fields().Hex("C0A8010A").Hex("C0A80101").U16(0).U16(0).U16(6).U8(1).Hex("C0A801FE").Hex("FFFFFF00"))}),
       "IPv4(192.168.1.1,TCP,Static,192.168.1.10,192.168.1.254,255.255.255.0)", "", "IPv4(192.168.1.1)"},
      {"ipv4_short", Path({Node(3, 12, Fields().Hex("0A000002").Hex("0A000001").U16(0).U16(0).U16(17).U8(0))}),
       "IPv4(10.0.0.1,UDP,DHCP,10.0.0.2)", "", "IPv4(10.0.0.1)"},
      {"ipv6", Path({Ipv6Node(true)}),
       "IPv6(2001:0DB8:0000:0000:0000:0000:0000:0001,TCP,Static,2001:0DB8:0000:0000:0000:0000:0000:0002,0x40,"
       "2001:0DB8:0000:0000:0000:0000:0000:00FF)",
       "", "IPv6(2001:0DB8:0000:0000:0000:0000:0000:0001)"},
      {"ipv6_short", Path({Ipv6Node(false)}),
       "IPv6(2001:0DB8:0000:0000:0000:0000:0000:0001,TCP,Static,2001:0DB8:0000:0000:0000:0000:0000:0002)", "",
       "IPv6(2001:0DB8:0000:0000:0000:0000:0000:0001)"},
      {"infiniband", Path({Node(3, 9, Fields().U32(1).Guid(Guid2).U64(0x10).U64(0x20).U64(0x30))}),
       "Infiniband(0x1," + G(Guid2) + ",0x10,0x20,0x30)"},
      {"uart", Path({Node(3, 14, Fields().U32(0).U64(115200).U8(8).U8(1).U8(1))}), "Uart(115200,8,N,1)"},
      {"vlan", Path({Node(3, 20, Fields().U16(100))}), "Vlan(100)"},
      {"iscsi", Path({Node(3, 19, Fields().U16(0).U16(0x080A).U64(0).U16(1).Ascii("iqn.2026-12.example:t1"))}),
       "iSCSI(iqn.2026-12.example:t1,0x1,0x0,CRC32C,CRC32C,None,TCP)"},
      {"iscsi_chap", Path({Node(3, 19, Fields().U16(0).U16(0x1000).U64(5).U16(2).Ascii("iqn.a:b"))}),
       "iSCSI(iqn.a:b,0x2,0x5,None,None,CHAP_UNI,TCP)"},
      {"dns", Path({Node(3, 31, Fields().U8(0).Hex("C0A80001").Zeros(12).Hex("0A000001").Zeros(12))}),
       "Dns(192.168.0.1,10.0.0.1)"},
      {"dns_ipv6", Path({Node(3, 31, Fields().U8(1).Hex("20010DB8000000000000000000000053"))}),
       "Dns(2001:0DB8:0000:0000:0000:0000:0000:0053)"},
      {"uri", Path({Node(3, 24, Fields().Ascii("http://boot/x.efi", false))}), "Uri(http://boot/x.efi)"},
      {"bluetooth", Path({Node(3, 27, Fields().Hex("001A7DDA7113"))}), "Bluetooth(001A7DDA7113)"},
      {"wifi", Path({Node(3, 28, Fields().Ascii("HomeNet").Zeros(24))}), "Wi-Fi(HomeNet)"},
      {"bluetooth_le", Path({Node(3, 30, Fields().Hex("001A7DDA7113").U8(1))}), "BluetoothLE(001A7DDA7113,0x01)"},
      // Messaging vendor nodes and their shortcuts
      {"vendor_msg", Path({MsgVendor(Guid1, Fields().Hex("FF"))}), "VenMsg(" + G(Guid1) + ",FF)"},
      {"pc_ansi", Path({MsgVendor("E0C14753-F9BE-11D2-9A0C-0090273FC14D")}),
       "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", "VenPcAnsi()"},
      {"vt100", Path({MsgVendor("DFA66065-B419-11D3-9A2D-0090273FC14D")}),
       "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)", "VenVt100()"},
      {"vt100_plus", Path({MsgVendor("7BAEC70B-57E0-4C76-8E87-2F9E28088343")}),
       "VenMsg(7BAEC70B-57E0-4C76-8E87-2F9E28088343)", "VenVt100Plus()"},
      {"vt_utf8", Path({MsgVendor("AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88")}),
       "VenMsg(AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88)", "VenUtf8()"},
      {"uart_flow", Path({MsgVendor("37499A9D-542F-4C89-A026-35DA142094E4", Fields().U32(1))}),
       "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,01000000)", "UartFlowCtrl(Hardware)"},
      {"sas", Path({MsgVendor("D487DDB4-008B-11D9-AFDC-001083FFCA4D",
                              Fields().U32(0).U64(0x5000C50012345678).U64(0).U16(0x0001).U16(0))}),
       "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,00000000" "7856341200C50050" "0000000000000000" "0100" "0000)",
       "SAS(0x5000C50012345678,0x0,0x0,SAS,Internal,Direct,0,0x0)"},
      {"debug_port", Path({MsgVendor("EBA4E8D2-3858-41EC-A281-2647BA9660D0")}),
       "VenMsg(EBA4E8D2-3858-41EC-A281-2647BA9660D0)", "DebugPort()"},
      // Media
      {"hd_gpt",
       Path({Node(4, 1, Fields().U32(1).U64(0x800).U64(0x100000).Guid(Guid3).U8(2).U8(2)),
             Node(4, 4, Fields().Ucs2(u"\\EFI\\BOOT\\BOOTAA64.EFI"))}),
       "HD(1,GPT," + G(Guid3) + ",0x800,0x100000)/\\EFI\\BOOT\\BOOTAA64.EFI"},
      {"hd_mbr", Path({Node(4, 1, Fields().U32(2).U64(0x800).U64(0x1000).U32(0x12345678).Zeros(12).U8(1).U8(1))}),
       "HD(2,MBR,0x12345678,0x800,0x1000)"},
      {"cdrom", Path({Node(4, 2, Fields().U32(0).U64(0x10).U64(0x2000))}), "CDROM(0x0,0x10,0x2000)", "", "CDROM(0x0)"},
      {"media_vendor", Path({Node(4, 3, Fields().Guid(Guid1))}), "VenMedia(" + G(Guid1) + ")"},
      {"media_protocol", Path({Node(4, 5, Fields().Guid(Guid1))}), "Media(" + G(Guid1) + ")"},
      {"file_path", Path({Node(4, 4, Fields().Ucs2(u"\\EFI\\BOOT"))}), "\\EFI\\BOOT"},
      {"firmware_volume", Path({Node(4, 7, Fields().Guid(Guid1)), Node(4, 6, Fields().Guid(Guid2))}),
       "Fv(" + G(Guid1) + ")/FvFile(" + G(Guid2) + ")"},
      {"relative_offset", Path({Node(4, 8, Fields().U32(0).U64(0x1000).U64(0x1FFF))}), "Offset(0x1000,0x1FFF)"},
      {"virtual_disk",
       Path({Node(4, 9, Fields().U64(0x80000000).U64(0x8FFFFFFF).Guid("77AB535A-45FC-624B-5560-F7B281D1F96E").U16(0))}),
       "VirtualDisk(0x80000000,0x8FFFFFFF,0)"},
      {"virtual_cd",
       Path({Node(4, 9, Fields().U64(0x1000).U64(0x1FFF).Guid("3D5ABD30-4175-87CE-6D64-D2ADE523C4BB").U16(1))}),
       "VirtualCD(0x1000,0x1FFF,1)"},
      {"ram_disk", Path({Node(4, 9, Fields().U64(0x1000).U64(0x1FFF).Guid(Guid1).U16(1))}),
       "RamDisk(0x1000,0x1FFF,1," + G(Guid1) + ")"},
      // BIOS boot
      {"bbs", Path({Node(5, 1, Fields().U16(2).U16(0).Ascii("Hard disk"))}), "BBS(HD,Hard disk,0x0)", "",
       "BBS(HD,Hard disk)"},
      // Instances and nodes without a keyword of their own
      {"two_instances", Path({PciRoot(0), Pci(1, 0), EndInstance, PciRoot(0), Pci(2, 0)}),
       "PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x0)/Pci(0x2,0x0)"},
      {"generic_hardware", Path({Node(1, 99, Fields().Hex("ABCD"))}), "HardwarePath(99,ABCD)"},
      {"generic_messaging", Path({Node(3, 200, Fields().Hex("01"))}), "Msg(200,01)"},
      {"generic_type", Path({Node(9, 1)}), "Path(9,1)"},
  };
  // The table is built once, on the first call, and lives until the program ends, so callers may
  // keep references to its entries.
  return corpus;
}
