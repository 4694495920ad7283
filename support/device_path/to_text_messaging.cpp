// Text of messaging nodes: buses, storage, network and the messaging vendor shortcuts.
#include "node_reader.h"
#include "support/device_path.h"
#include "to_text.h"
#include "well_known_guids.h"

namespace device_path {

namespace {

const CHAR8 *NodeString8(const EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  return reinterpret_cast<const CHAR8 *>(NodeBytes(node) + offset);
}

// Compares the 16 bytes after the node header with a known GUID, through a local copy so that the
// node's bytes need no alignment.
bool HasGuid(const EFI_DEVICE_PATH_PROTOCOL *node, const EFI_GUID &guid) {
  EFI_GUID g;
  const UINT8 *p = NodeBytes(node) + 4;
  UINT8 *q = reinterpret_cast<UINT8 *>(&g);
  for (UINTN i = 0; i < sizeof g; ++i) q[i] = p[i];
  return g == guid;
}

void AppendProtocol(TextBuilder *b, UINT16 protocol) {
  // 6 and 17 are the IP protocol numbers of TCP and UDP; another value stays a number, so 1
  // becomes "0x1".
  if (protocol == 6)
    AppendToTextBuilder(b, u"TCP");
  else if (protocol == 17)
    AppendToTextBuilder(b, u"UDP");
  else
    AppendToTextBuilder(b, u"0x%x", protocol);
}

// The SAS device topology word. The vendor node's form ends every piece with ",".
void AppendSasTopology(TextBuilder *b, UINT16 t, bool commaEnded) {
  const CHAR16 *end = commaEnded ? u"," : u"";
  // Bit 7 must be clear for the low four bits to be decoded; with it set, the word goes to the
  // last branch as it is.
  if ((t & 0x0F) == 0 && !(t & 0x80)) {
    AppendToTextBuilder(b, u"NoTopology,0,0,0%s", end);
  } else if ((t & 0x0F) <= 2 && !(t & 0x80)) {
    // Bits 4, 5 and 6 choose the three words. For 0x0132 the low four bits are 2, bits 4 and 5 are
    // set and bit 6 is clear: "SATA,External,Direct,0x2".
    AppendToTextBuilder(b, u"%s,%s,%s,", (t & 0x10) ? u"SATA" : u"SAS", (t & 0x20) ? u"External" : u"Internal",
                        (t & 0x40) ? u"Expanded" : u"Direct");
    // With 1 in the low four bits the high byte is ignored and 0 is printed. With 2 it is stored
    // one lower than printed, so a high byte of 0 gives 0x1.
    if ((t & 0x0F) == 1)
      AppendToTextBuilder(b, u"0%s", end);
    else
      AppendToTextBuilder(b, u"0x%x%s", ((t >> 8) & 0xFF) + 1, end);
  } else {
    // The raw word is followed by three zeros so that this form has four fields like the others.
    AppendToTextBuilder(b, u"0x%x,0,0,0%s", t, end);
  }
}

}  // namespace

// Prints the four bytes in stored order; the caller supplies the offset and any separators.
void AppendIpv4Address(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset) {
  const UINT8 *a = NodeBytes(Node) + Offset;
  AppendToTextBuilder(Builder, u"%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

// Writes all eight groups in full, without the "::" short form, so the text has the same length
// for every address.
void AppendIpv6Address(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset) {
  const UINT8 *a = NodeBytes(Node) + Offset;
  AppendToTextBuilder(Builder, u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", a[0],
                      a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
}

DEVICE_PATH_FORMATTER(FormatAtapi) {
  // For display only the word at offset 6 is kept; the channel and drive positions are dropped.
  if (DisplayOnly) {
    AppendToTextBuilder(Builder, u"Ata(0x%x)", ReadU16(Node, 6));
    return;
  }
  // Only the value 1 means Secondary or Slave; any other byte falls to Primary or Master.
  AppendToTextBuilder(Builder, u"Ata(%s,%s,0x%x)", ReadU8(Node, 4) == 1 ? u"Secondary" : u"Primary",
                      ReadU8(Node, 5) == 1 ? u"Slave" : u"Master", ReadU16(Node, 6));
}

DEVICE_PATH_FORMATTER(FormatScsi) {
  AppendToTextBuilder(Builder, u"Scsi(0x%x,0x%x)", ReadU16(Node, 4), ReadU16(Node, 6));
}

DEVICE_PATH_FORMATTER(FormatFibre) {
  AppendToTextBuilder(Builder, u"Fibre(0x%lx,0x%lx)", ReadU64(Node, 8), ReadU64(Node, 16));
}

DEVICE_PATH_FORMATTER(FormatFibreEx) {
  AppendToTextBuilder(Builder, u"FibreEx(0x");
  // Both fields are written byte by byte in stored order, whereas FormatFibre reads its fields as
  // 64-bit numbers.
  AppendHexBytes(Builder, Node, 8, 8);
  AppendToTextBuilder(Builder, u",0x");
  AppendHexBytes(Builder, Node, 16, 8);
  AppendToTextBuilder(Builder, u")");
}

DEVICE_PATH_FORMATTER(FormatSasEx) {
  AppendToTextBuilder(Builder, u"SasEx(0x");
  AppendHexBytes(Builder, Node, 4, 8);
  AppendToTextBuilder(Builder, u",0x");
  AppendHexBytes(Builder, Node, 12, 8);
  // The word at offset 22 is printed before the topology word at offset 20. The topology gets no
  // closing comma, as the bracket follows it directly.
  AppendToTextBuilder(Builder, u",0x%x,", ReadU16(Node, 22));
  AppendSasTopology(Builder, ReadU16(Node, 20), false);
  AppendToTextBuilder(Builder, u")");
}

DEVICE_PATH_FORMATTER(FormatNvme) {
  const UINT8 *eui = NodeBytes(Node) + 8;
  // The eight bytes are printed last to first: stored as 01 02 03 04 05 06 07 08, they read
  // "08-07-06-05-04-03-02-01".
  AppendToTextBuilder(Builder, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", ReadU32(Node, 4), eui[7], eui[6],
                      eui[5], eui[4], eui[3], eui[2], eui[1], eui[0]);
}

DEVICE_PATH_FORMATTER(FormatUfs) {
  AppendToTextBuilder(Builder, u"UFS(0x%x,0x%x)", ReadU8(Node, 4), ReadU8(Node, 5));
}

DEVICE_PATH_FORMATTER(FormatSd) { AppendToTextBuilder(Builder, u"SD(0x%x)", ReadU8(Node, 4)); }

DEVICE_PATH_FORMATTER(FormatEmmc) { AppendToTextBuilder(Builder, u"eMMC(0x%x)", ReadU8(Node, 4)); }

DEVICE_PATH_FORMATTER(Format1394) { AppendToTextBuilder(Builder, u"I1394(%016lx)", ReadU64(Node, 8)); }

DEVICE_PATH_FORMATTER(FormatUsb) {
  AppendToTextBuilder(Builder, u"USB(0x%x,0x%x)", ReadU8(Node, 4), ReadU8(Node, 5));
}

DEVICE_PATH_FORMATTER(FormatUsbWwid) {
  // The word at offset 4 is printed third, after those at 6 and 8. The quote opened here is closed
  // after the serial number.
  AppendToTextBuilder(Builder, u"UsbWwid(0x%x,0x%x,0x%x,\"", ReadU16(Node, 6), ReadU16(Node, 8), ReadU16(Node, 4));
  // The serial number runs to the node's end, with or without a NUL there; the zeroed
  // tail of the copy ends it.
  AppendToTextBuilder(Builder, u"%s\")", NodeBytes(Node) + 10);
}

DEVICE_PATH_FORMATTER(FormatLogicalUnit) { AppendToTextBuilder(Builder, u"Unit(0x%x)", ReadU8(Node, 4)); }

DEVICE_PATH_FORMATTER(FormatUsbClass) {
  UINT16 vendor = ReadU16(Node, 4);
  UINT16 product = ReadU16(Node, 6);
  UINT8 deviceClass = ReadU8(Node, 8);
  UINT8 subClass = ReadU8(Node, 9);
  UINT8 protocol = ReadU8(Node, 10);
  const CHAR16 *name = nullptr;
  // A class found here is told by its name, so its number is left out of the text. Class 8 with
  // subclass 6 and protocol 0x50 ends in "0x6,0x50)" after "UsbMassStorage" and the two ids.
  switch (deviceClass) {
    case 1: name = u"UsbAudio"; break;
    case 2: name = u"UsbCDCControl"; break;
    case 3: name = u"UsbHID"; break;
    case 6: name = u"UsbImage"; break;
    case 7: name = u"UsbPrinter"; break;
    case 8: name = u"UsbMassStorage"; break;
    case 9: name = u"UsbHub"; break;
    case 10: name = u"UsbCDCData"; break;
    case 11: name = u"UsbSmartCard"; break;
    case 14: name = u"UsbVideo"; break;
    case 220: name = u"UsbDiagnostic"; break;
    case 224: name = u"UsbWireless"; break;
    default: break;
  }
  if (name) {
    AppendToTextBuilder(Builder, u"%s(0x%x,0x%x,0x%x,0x%x)", name, vendor, product, subClass, protocol);
    return;
  }
  // For class 254 the subclass picks the name, so both numbers are left out. The range test
  // protects the index: subclass 1 reads names[0], while 0 or 4 goes on to the generic form.
  if (deviceClass == 254 && subClass >= 1 && subClass <= 3) {
    const CHAR16 *names[] = {u"UsbDeviceFirmwareUpdate", u"UsbIrdaBridge", u"UsbTestAndMeasurement"};
    AppendToTextBuilder(Builder, u"%s(0x%x,0x%x,0x%x)", names[subClass - 1], vendor, product, protocol);
    return;
  }
  // No name stands for the class here, so all five values are printed.
  AppendToTextBuilder(Builder, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", vendor, product, deviceClass, subClass,
                      protocol);
}

DEVICE_PATH_FORMATTER(FormatSata) {
  AppendToTextBuilder(Builder, u"Sata(0x%x,0x%x,0x%x)", ReadU16(Node, 4), ReadU16(Node, 6), ReadU16(Node, 8));
}

DEVICE_PATH_FORMATTER(FormatI2o) { AppendToTextBuilder(Builder, u"I2O(0x%x)", ReadU32(Node, 4)); }

DEVICE_PATH_FORMATTER(FormatMacAddress) {
  UINT8 ifType = ReadU8(Node, 36);
  AppendToTextBuilder(Builder, u"MAC(");
  // The address field spans 32 bytes, from offset 4 to 35, with the type after it. Types 0 and 1
  // print 6 bytes, or 12 hex digits; other types print the whole field, or 64 digits.
  AppendHexBytes(Builder, Node, 4, ifType == 0 || ifType == 1 ? 6 : 32);
  AppendToTextBuilder(Builder, u",0x%x)", ifType);
}

DEVICE_PATH_FORMATTER(FormatIpv4) {
  AppendToTextBuilder(Builder, u"IPv4(");
  // The address at offset 8 comes first and the one at offset 4 later, the reverse of their stored
  // order.
  AppendIpv4Address(Builder, Node, 8);
  if (DisplayOnly) {
    AppendToTextBuilder(Builder, u")");
    return;
  }
  AppendToTextBuilder(Builder, u",");
  AppendProtocol(Builder, ReadU16(Node, 16));
  AppendToTextBuilder(Builder, u",%s,", ReadU8(Node, 18) ? u"Static" : u"DHCP");
  AppendIpv4Address(Builder, Node, 4);
  // The last two addresses fill bytes 19 to 26, so only a node of exactly 27 bytes has them. The
  // length comes from the node's header; without the test a shorter node would print zeros from
  // the padded copy.
  if (DeviceNodeLength(Node) == 27) {
    AppendToTextBuilder(Builder, u",");
    AppendIpv4Address(Builder, Node, 19);
    AppendToTextBuilder(Builder, u",");
    AppendIpv4Address(Builder, Node, 23);
  }
  AppendToTextBuilder(Builder, u")");
}

DEVICE_PATH_FORMATTER(FormatIpv6) {
  AppendToTextBuilder(Builder, u"IPv6(");
  // As in FormatIpv4, the later stored address, at offset 20, is printed before the one at offset
  // 4.
  AppendIpv6Address(Builder, Node, 20);
  if (DisplayOnly) {
    AppendToTextBuilder(Builder, u")");
    return;
  }
  AppendToTextBuilder(Builder, u",");
  AppendProtocol(Builder, ReadU16(Node, 40));
  UINT8 origin = ReadU8(Node, 42);
  // Any origin above 1 is written as stateful.
  AppendToTextBuilder(Builder, origin == 0   ? u",Static,"
                               : origin == 1 ? u",StatelessAutoConfigure,"
                                             : u",StatefulAutoConfigure,");
  AppendIpv6Address(Builder, Node, 4);
  // A 16-byte address at offset 44 ends at 60, so other lengths omit both it and the byte at
  // offset 43.
  if (DeviceNodeLength(Node) == 60) {
    AppendToTextBuilder(Builder, u",0x%x,", ReadU8(Node, 43));
    AppendIpv6Address(Builder, Node, 44);
  }
  AppendToTextBuilder(Builder, u")");
}

DEVICE_PATH_FORMATTER(FormatInfiniband) {
  AppendToTextBuilder(Builder, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", ReadU32(Node, 4), NodeBytes(Node) + 8,
                      ReadU64(Node, 24), ReadU64(Node, 32), ReadU64(Node, 40));
}

DEVICE_PATH_FORMATTER(FormatUart) {
  UINT64 baud = ReadU64(Node, 8);
  UINT8 dataBits = ReadU8(Node, 16);
  UINT8 parity = ReadU8(Node, 17);
  UINT8 stopBits = ReadU8(Node, 18);
  // A zero baud rate or data bit count is written as the word DEFAULT, not as a number.
  if (baud == 0)
    AppendToTextBuilder(Builder, u"Uart(DEFAULT,");
  else
    AppendToTextBuilder(Builder, u"Uart(%ld,", baud);
  if (dataBits == 0)
    AppendToTextBuilder(Builder, u"DEFAULT,");
  else
    AppendToTextBuilder(Builder, u"%d,", dataBits);
  // Parity indexes the six letters, so 1 gives "N"; anything above 5 prints "x" and never reaches
  // the index.
  AppendToTextBuilder(Builder, u"%c,", static_cast<UINTN>(parity <= 5 ? u"DNEOMS"[parity] : u'x'));
  const CHAR16 *stop[] = {u"D)", u"1)", u"1.5)", u"2)"};
  // The array entries carry the closing bracket. Baud 115200 with 8 data bits, parity 1 and stop
  // bits 1 gives "Uart(115200,8,N,1)", while stop bits 2 gives "1.5)".
  AppendToTextBuilder(Builder, stopBits <= 3 ? stop[stopBits] : u"x)");
}

DEVICE_PATH_FORMATTER(FormatMessagingVendor) {
  // A recognised GUID yields a keyword in place of the GUID. With shortcuts off, or with no match,
  // control reaches FormatVendor at the end, which prints the GUID and the data bytes as hex.
  if (AllowShortcuts) {
    if (HasGuid(Node, PcAnsiGuid)) {
      AppendToTextBuilder(Builder, u"VenPcAnsi()");
      return;
    }
    if (HasGuid(Node, Vt100Guid)) {
      AppendToTextBuilder(Builder, u"VenVt100()");
      return;
    }
    if (HasGuid(Node, Vt100PlusGuid)) {
      AppendToTextBuilder(Builder, u"VenVt100Plus()");
      return;
    }
    if (HasGuid(Node, VtUtf8Guid)) {
      AppendToTextBuilder(Builder, u"VenUtf8()");
      return;
    }
    if (HasGuid(Node, UartFlowControlGuid)) {
      const CHAR16 *modes[] = {u"None", u"Hardware", u"XonXoff"};
      // The mask keeps two bits, so the value can still be 3 while modes has three entries; the
      // test on the next line keeps the index inside.
      UINT32 map = ReadU32(Node, 20) & 3;
      if (map < 3) AppendToTextBuilder(Builder, u"UartFlowCtrl(%s)", modes[map]);
      return;
    }
    if (HasGuid(Node, SasGuid)) {
      // The fields are not printed in stored order: the word at offset 42 comes before the
      // topology at 40, and the 32-bit value at offset 20 comes last.
      AppendToTextBuilder(Builder, u"SAS(0x%lx,0x%lx,0x%x,", ReadU64(Node, 24), ReadU64(Node, 32), ReadU16(Node, 42));
      // Passing true makes the topology end in a comma, which the value after it needs.
      AppendSasTopology(Builder, ReadU16(Node, 40), true);
      AppendToTextBuilder(Builder, u"0x%x)", ReadU32(Node, 20));
      return;
    }
    if (HasGuid(Node, DebugPortGuid)) {
      AppendToTextBuilder(Builder, u"DebugPort()");
      return;
    }
  }
  FormatVendor(Builder, Node, DisplayOnly, AllowShortcuts);
}

DEVICE_PATH_FORMATTER(FormatIscsi) {
  UINT16 login = ReadU16(Node, 6);
  // The name at offset 18 is the node's last field and has no length of its own; the zeroed tail
  // of the copy ends it.
  AppendToTextBuilder(Builder, u"iSCSI(%a,0x%x,0x%lx,", NodeString8(Node, 18), ReadU16(Node, 16), ReadU64(Node, 8));
  AppendToTextBuilder(Builder, u"%s,", (login & (1u << 1)) ? u"CRC32C" : u"None");
  AppendToTextBuilder(Builder, u"%s,", (login & (1u << 3)) ? u"CRC32C" : u"None");
  // Bit 11 is tested before bit 12, so it wins when both are set; with neither, CHAP_BI is
  // printed. A login word of 0x1002 has bits 1 and 12 set and gives "CRC32C,None,CHAP_UNI".
  AppendToTextBuilder(Builder, u"%s,", (login & (1u << 11))   ? u"None"
                                       : (login & (1u << 12)) ? u"CHAP_UNI"
                                                              : u"CHAP_BI");
  AppendToTextBuilder(Builder, u"%s)", ReadU16(Node, 4) == 0 ? u"TCP" : u"reserved");
}

DEVICE_PATH_FORMATTER(FormatVlan) { AppendToTextBuilder(Builder, u"Vlan(%d)", ReadU16(Node, 4)); }

DEVICE_PATH_FORMATTER(FormatDns) {
  UINTN length = DeviceNodeLength(Node);
  // Each address takes a 16-byte slot after the 5 leading bytes: a length of 37 gives (37 - 5) /
  // 16 = 2. A partial slot is dropped, and a length under 5 gives 0 instead of wrapping.
  UINTN count = length >= 5 ? (length - 5) / 16 : 0;
  bool ipv6 = ReadU8(Node, 4) != 0;
  AppendToTextBuilder(Builder, u"Dns(");
  for (UINTN i = 0; i < count; ++i) {
    if (i > 0) AppendToTextBuilder(Builder, u",");
    if (ipv6)
      AppendIpv6Address(Builder, Node, 5 + 16 * i);
    else
      AppendIpv4Address(Builder, Node, 5 + 16 * i);
  }
  AppendToTextBuilder(Builder, u")");
}

DEVICE_PATH_FORMATTER(FormatUri) {
  // No NUL is stored: the zeroed tail of the copy ends the text at the node's end.
  AppendToTextBuilder(Builder, u"Uri(%a)", NodeString8(Node, 4));
}

DEVICE_PATH_FORMATTER(FormatBluetooth) {
  const UINT8 *a = NodeBytes(Node) + 4;
  AppendToTextBuilder(Builder, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", a[0], a[1], a[2], a[3], a[4], a[5]);
}

DEVICE_PATH_FORMATTER(FormatWifi) {
  // At most 32 bytes; a precision would pad a shorter name, so the name is cut here.
  CHAR8 ssid[33];
  UINTN n = 0;
  for (const CHAR8 *p = NodeString8(Node, 4); n < 32 && p[n] != 0; ++n) ssid[n] = p[n];
  // The loop stops at 32 at the latest, so this NUL fits in the last of the 33 elements.
  ssid[n] = 0;
  AppendToTextBuilder(Builder, u"Wi-Fi(%a)", ssid);
}

DEVICE_PATH_FORMATTER(FormatBluetoothLe) {
  const UINT8 *a = NodeBytes(Node) + 4;
  AppendToTextBuilder(Builder, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", a[0], a[1], a[2], a[3], a[4], a[5],
                      ReadU8(Node, 10));
}

}  // namespace device_path
