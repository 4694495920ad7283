// Nodes built from text: messaging nodes.
#include "from_text.h"
#include "node_reader.h"
#include "support/device_path.h"
#include "support/network_address.h"
#include "well_known_guids.h"

namespace device_path {

namespace {

// Builds binary messaging nodes from the text between a keyword's parentheses, which the walker
// has already cut out. A builder typically creates the node at its full length through
// NewMessagingNode, then stores parsed values at fixed byte offsets behind the 4-byte header.
// Parameters are taken from left to right, and each NextParameter call cuts the text and moves the
// cursor, so the calls must follow the order of the text even where the offsets do not. A missing
// parameter reads as empty text, and a number read from it is zero. A failed allocation is
// returned before anything is written.
UINT64 ParameterNumber(CHAR16 **cursor) { return ReadNumber(NextParameter(cursor)); }

// Stored most significant byte first, as the text reads.
void WriteReversedU64(EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset, UINT64 value) {
  // The shift falls from 56 to 0, so 0x1122 puts 0x11 at offset + 6 and 0x22 at offset + 7.
  // WriteU64 would put 0x22 first, at offset itself.
  for (int i = 0; i < 8; ++i) WriteU8(node, offset + i, static_cast<UINT8>(value >> (56 - 8 * i)));
}

// Copies the GUID in its memory order, one byte at a time, so the offset in the node needs no
// alignment.
void WriteGuid(EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset, const EFI_GUID &guid) {
  const UINT8 *g = reinterpret_cast<const UINT8 *>(&guid);
  for (UINTN i = 0; i < sizeof guid; ++i) WriteU8(node, offset + i, g[i]);
}

// The two names give their IP protocol numbers; other text is read as a number. The match is
// case-sensitive, so "tcp" is taken for a number and gives 0.
UINT16 ProtocolNumber(const CHAR16 *text) {
  if (TextEquals(text, u"UDP")) return 17;
  if (TextEquals(text, u"TCP")) return 6;
  return static_cast<UINT16>(ReadNumber(text));
}

// The SAS device topology from its four texts.
UINT16 SasTopology(const CHAR16 *sasSata, const CHAR16 *location, const CHAR16 *connect, const CHAR16 *driveBay) {
  // The other three texts do not count here, but the caller has already consumed them, so the
  // parameters that follow still line up.
  if (TextEquals(sasSata, u"NoTopology")) return 0;
  bool sata = TextEquals(sasSata, u"SATA");
  // Text that is neither SAS nor SATA is taken as the finished 16-bit value, and the other three
  // texts are ignored.
  if (!sata && !TextEquals(sasSata, u"SAS")) return static_cast<UINT16>(ReadNumber(sasSata));
  UINT64 bay = ReadNumber(driveBay);
  // Bay 0 means no bay and gives 1 in the low bits. Otherwise the low bits hold 2 and the high
  // byte holds the bay less one: bay 3 gives 0x202.
  UINT16 t = bay == 0 ? 0x1 : static_cast<UINT16>(0x2 | ((bay - 1) << 8));
  if (sata) t |= 0x10;
  // A location that is not one of the two words is read as a number, cut to the single bit it has
  // in the result. The connect text below gets two bits in the same way.
  UINT64 where = TextEquals(location, u"External") ? 1 : TextEquals(location, u"Internal") ? 0 : ReadNumber(location) & 1;
  UINT64 how = TextEquals(connect, u"Expanded") ? 1 : TextEquals(connect, u"Direct") ? 0 : ReadNumber(connect) & 3;
  // SATA, External, Direct and bay 1 give 0x2 | 0x10 | 0x20 = 0x32; Expanded in place of Direct
  // adds 0x40.
  return static_cast<UINT16>(t | (where << 5) | (how << 6));
}

EFI_STATUS NewMessagingNode(UINT8 subType, UINTN length, EFI_DEVICE_PATH_PROTOCOL **node) {
  return NewNode(MESSAGING_DEVICE_PATH, subType, length, node);
}

// The GUID fills bytes 4 to 19, so length must be at least 20 and a caller's own data starts at
// offset 20. On failure nothing is written.
EFI_STATUS NewVendorNode(const EFI_GUID &guid, UINTN length, EFI_DEVICE_PATH_PROTOCOL **node) {
  EFI_STATUS status = NewMessagingNode(MSG_VENDOR_DP, length, node);
  if (status == EFI_SUCCESS) WriteGuid(*node, 4, guid);
  return status;
}

// A node with one small number at offset 4.
EFI_STATUS BuildOneNumber(UINT8 subType, UINTN length, UINTN width, CHAR16 *parameters,
                          EFI_DEVICE_PATH_PROTOCOL **node) {
  // The cursor is a by-value copy, so the caller's pointer does not move. The length must be at
  // least 4 + width, and a width other than 1, 2 or 4 stores nothing.
  EFI_STATUS status = NewMessagingNode(subType, length, node);
  if (status != EFI_SUCCESS) return status;
  UINT64 value = ParameterNumber(&parameters);
  // A number too large for the field keeps its low bits: 257 at width 1 is stored as 1.
  if (width == 1) WriteU8(*node, 4, static_cast<UINT8>(value));
  if (width == 2) WriteU16(*node, 4, static_cast<UINT16>(value));
  if (width == 4) WriteU32(*node, 4, static_cast<UINT32>(value));
  return EFI_SUCCESS;
}

void ReadIpv4(const CHAR16 *text, EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  EFI_IPv4_ADDRESS a;
  // An address that cannot be converted leaves the field as it was, and the builder still
  // succeeds, since nothing is reported back.
  if (ConvertTextToIpv4(text, &a) != EFI_SUCCESS) return;
  for (int i = 0; i < 4; ++i) WriteU8(node, offset + i, a.Addr[i]);
}

void ReadIpv6(const CHAR16 *text, EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  EFI_IPv6_ADDRESS a;
  // As in ReadIpv4, bad text leaves all sixteen bytes untouched and is not reported.
  if (ConvertTextToIpv6(text, &a) != EFI_SUCCESS) return;
  for (int i = 0; i < 16; ++i) WriteU8(node, offset + i, a.Addr[i]);
}

}  // namespace

DEVICE_PATH_BUILDER(BuildAtapi) {
  const CHAR16 *primary = NextParameter(&Parameters);
  const CHAR16 *slave = NextParameter(&Parameters);
  const CHAR16 *lun = NextParameter(&Parameters);
  EFI_STATUS status = NewMessagingNode(MSG_ATAPI_DP, 8, Node);
  if (status != EFI_SUCCESS) return status;
  // The words stand for 0 and 1, and other text is read as a number, so "1" and "Secondary" give
  // the same byte. The next field works alike.
  WriteU8(*Node, 4, TextEquals(primary, u"Primary")     ? 0
                    : TextEquals(primary, u"Secondary") ? 1
                                                        : static_cast<UINT8>(ReadNumber(primary)));
  WriteU8(*Node, 5, TextEquals(slave, u"Master")  ? 0
                    : TextEquals(slave, u"Slave") ? 1
                                                  : static_cast<UINT8>(ReadNumber(slave)));
  WriteU16(*Node, 6, static_cast<UINT16>(ReadNumber(lun)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildScsi) {
  EFI_STATUS status = NewMessagingNode(MSG_SCSI_DP, 8, Node);
  if (status != EFI_SUCCESS) return status;
  // Each call consumes one parameter, so swapping these two statements would swap the values of
  // the two fields.
  WriteU16(*Node, 4, static_cast<UINT16>(ParameterNumber(&Parameters)));
  WriteU16(*Node, 6, static_cast<UINT16>(ParameterNumber(&Parameters)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildFibre) {
  EFI_STATUS status = NewMessagingNode(MSG_FIBRECHANNEL_DP, 24, Node);
  if (status != EFI_SUCCESS) return status;
  // The two 64-bit fields start at offset 8; bytes 4 to 7 are not written here.
  WriteU64(*Node, 8, ParameterNumber(&Parameters));
  WriteU64(*Node, 16, ParameterNumber(&Parameters));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildFibreEx) {
  EFI_STATUS status = NewMessagingNode(MSG_FIBRECHANNELEX_DP, 24, Node);
  if (status != EFI_SUCCESS) return status;
  // Same offsets as in BuildFibre, but the bytes are stored in the opposite order, so the two
  // builders cannot share their writes.
  WriteReversedU64(*Node, 8, ParameterNumber(&Parameters));
  WriteReversedU64(*Node, 16, ParameterNumber(&Parameters));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(Build1394) {
  EFI_STATUS status = NewMessagingNode(MSG_1394_DP, 16, Node);
  // This parameter is hexadecimal even without a prefix: "10" means 16 here, where ParameterNumber
  // would read ten.
  if (status == EFI_SUCCESS) WriteU64(*Node, 8, ReadHexNumber(NextParameter(&Parameters)));
  return status;
}

DEVICE_PATH_BUILDER(BuildUsb) {
  EFI_STATUS status = NewMessagingNode(MSG_USB_DP, 6, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU8(*Node, 4, static_cast<UINT8>(ParameterNumber(&Parameters)));
  WriteU8(*Node, 5, static_cast<UINT8>(ParameterNumber(&Parameters)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildI2o) { return BuildOneNumber(MSG_I2O_DP, 8, 4, Parameters, Node); }

DEVICE_PATH_BUILDER(BuildInfiniband) {
  EFI_STATUS status = NewMessagingNode(MSG_INFINIBAND_DP, 48, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, static_cast<UINT32>(ParameterNumber(&Parameters)));
  // The GUID takes bytes 8 to 23. If it is malformed the field stays as it was, but its parameter
  // is consumed all the same, so the three numbers after it keep their places.
  ReadGuid(NextParameter(&Parameters), NodeBytes(*Node) + 8);
  WriteU64(*Node, 24, ParameterNumber(&Parameters));
  WriteU64(*Node, 32, ParameterNumber(&Parameters));
  WriteU64(*Node, 40, ParameterNumber(&Parameters));
  return EFI_SUCCESS;
}

// Takes no parameter text: the node is the 4-byte header and the 16-byte GUID chosen by the
// caller, with no data behind them.
EFI_STATUS BuildMessagingVendorOf(const EFI_GUID &Guid, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return NewVendorNode(Guid, 20, Node);
}

DEVICE_PATH_BUILDER(BuildDebugPort) { return NewVendorNode(DebugPortGuid, 21, Node); }

DEVICE_PATH_BUILDER(BuildUartFlowControl) {
  const CHAR16 *mode = NextParameter(&Parameters);
  EFI_STATUS status = NewVendorNode(UartFlowControlGuid, 24, Node);
  // Text other than these two words, empty text included, gives 0. The field directly follows the
  // GUID.
  if (status == EFI_SUCCESS) WriteU32(*Node, 20, TextEquals(mode, u"XonXoff") ? 2 : TextEquals(mode, u"Hardware") ? 1 : 0);
  return status;
}

DEVICE_PATH_BUILDER(BuildSas) {
  EFI_STATUS status = NewVendorNode(SasGuid, 44, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU64(*Node, 24, ParameterNumber(&Parameters));
  WriteU64(*Node, 32, ParameterNumber(&Parameters));
  // From here the text order and the layout part: this number goes to offset 42, the four topology
  // texts together to 40, and the last number back to 20. The reads must stay in this sequence.
  WriteU16(*Node, 42, static_cast<UINT16>(ParameterNumber(&Parameters)));
  const CHAR16 *sasSata = NextParameter(&Parameters);
  const CHAR16 *location = NextParameter(&Parameters);
  const CHAR16 *connect = NextParameter(&Parameters);
  const CHAR16 *driveBay = NextParameter(&Parameters);
  WriteU16(*Node, 40, SasTopology(sasSata, location, connect, driveBay));
  WriteU32(*Node, 20, static_cast<UINT32>(ParameterNumber(&Parameters)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildSasEx) {
  EFI_STATUS status = NewMessagingNode(MSG_SASEX_DP, 24, Node);
  if (status != EFI_SUCCESS) return status;
  // Unlike BuildSas, this node has no GUID, and its two 64-bit values are stored most significant
  // byte first.
  WriteReversedU64(*Node, 4, ParameterNumber(&Parameters));
  WriteReversedU64(*Node, 12, ParameterNumber(&Parameters));
  WriteU16(*Node, 22, static_cast<UINT16>(ParameterNumber(&Parameters)));
  const CHAR16 *sasSata = NextParameter(&Parameters);
  const CHAR16 *location = NextParameter(&Parameters);
  const CHAR16 *connect = NextParameter(&Parameters);
  const CHAR16 *driveBay = NextParameter(&Parameters);
  WriteU16(*Node, 20, SasTopology(sasSata, location, connect, driveBay));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildNvme) {
  EFI_STATUS status = NewMessagingNode(MSG_NVME_NAMESPACE_DP, 16, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU32(*Node, 4, static_cast<UINT32>(ParameterNumber(&Parameters)));
  // The EUI-64 groups, each cut off at its "-" in turn.
  CHAR16 *eui = NextParameter(&Parameters);
  // The first group goes to the highest offset: "00-11-22-33-44-55-66-77" puts 0x00 at offset 15
  // and 0x77 at offset 8.
  for (int i = 0; i < 8; ++i) {
    CHAR16 *group = eui;
    while (*eui != 0 && *eui != u'-') ++eui;
    // On the last group eui stays on the NUL, so any further group is empty and reads as zero:
    // "AB-CD" fills offsets 15 and 14 and writes zeros to 13 down to 8.
    if (*eui == u'-') *eui++ = 0;
    WriteU8(*Node, 15 - i, static_cast<UINT8>(ReadHexNumber(group)));
  }
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildUfs) {
  EFI_STATUS status = NewMessagingNode(MSG_UFS_DP, 6, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU8(*Node, 4, static_cast<UINT8>(ParameterNumber(&Parameters)));
  WriteU8(*Node, 5, static_cast<UINT8>(ParameterNumber(&Parameters)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildSd) { return BuildOneNumber(MSG_SD_DP, 5, 1, Parameters, Node); }

DEVICE_PATH_BUILDER(BuildEmmc) { return BuildOneNumber(MSG_EMMC_DP, 5, 1, Parameters, Node); }

DEVICE_PATH_BUILDER(BuildMacAddress) {
  const CHAR16 *address = NextParameter(&Parameters);
  // The type comes second in the text but is needed first, because it decides how many address
  // bytes are read.
  UINT8 ifType = static_cast<UINT8>(ParameterNumber(&Parameters));
  EFI_STATUS status = NewMessagingNode(MSG_MAC_ADDR_DP, 37, Node);
  if (status != EFI_SUCCESS) return status;
  // Types 0 and 1 take 6 bytes, which is 12 digits; others take 32 bytes and so need 64 digits.
  // With fewer digits none of the address is written. The field is 32 bytes wide either way, which
  // puts the type at offset 36.
  ReadHexBytes(address, NodeBytes(*Node) + 4, ifType == 0 || ifType == 1 ? 6 : 32);
  WriteU8(*Node, 36, ifType);
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildIpv4) {
  const CHAR16 *remote = NextParameter(&Parameters);
  const CHAR16 *protocol = NextParameter(&Parameters);
  const CHAR16 *type = NextParameter(&Parameters);
  const CHAR16 *local = NextParameter(&Parameters);
  const CHAR16 *gateway = NextParameter(&Parameters);
  const CHAR16 *mask = NextParameter(&Parameters);
  EFI_STATUS status = NewMessagingNode(MSG_IPv4_DP, 27, Node);
  if (status != EFI_SUCCESS) return status;
  // The text names the remote address first, but the node holds the local one first, at offset 4.
  ReadIpv4(remote, *Node, 8);
  WriteU16(*Node, 16, ProtocolNumber(protocol));
  WriteU8(*Node, 18, TextEquals(type, u"Static") ? 1 : 0);
  ReadIpv4(local, *Node, 4);
  // Gateway and mask are written only as a pair; if either is empty, both fields are left alone.
  if (gateway[0] != 0 && mask[0] != 0) {
    ReadIpv4(gateway, *Node, 19);
    ReadIpv4(mask, *Node, 23);
  }
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildIpv6) {
  const CHAR16 *remote = NextParameter(&Parameters);
  const CHAR16 *protocol = NextParameter(&Parameters);
  const CHAR16 *type = NextParameter(&Parameters);
  const CHAR16 *local = NextParameter(&Parameters);
  const CHAR16 *prefix = NextParameter(&Parameters);
  const CHAR16 *gateway = NextParameter(&Parameters);
  EFI_STATUS status = NewMessagingNode(MSG_IPv6_DP, 60, Node);
  if (status != EFI_SUCCESS) return status;
  ReadIpv6(remote, *Node, 20);
  WriteU16(*Node, 40, ProtocolNumber(protocol));
  // The codes differ from those of BuildIpv4: Static is 0 here and 1 there. A word that is not
  // recognised gives 2.
  WriteU8(*Node, 42, TextEquals(type, u"Static") ? 0 : TextEquals(type, u"StatelessAutoConfigure") ? 1 : 2);
  ReadIpv6(local, *Node, 4);
  // Prefix length and gateway also go together: one without the other is dropped.
  if (prefix[0] != 0 && gateway[0] != 0) {
    WriteU8(*Node, 43, static_cast<UINT8>(ReadNumber(prefix)));
    ReadIpv6(gateway, *Node, 44);
  }
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildUart) {
  const CHAR16 *baud = NextParameter(&Parameters);
  const CHAR16 *dataBits = NextParameter(&Parameters);
  const CHAR16 *parity = NextParameter(&Parameters);
  const CHAR16 *stopBits = NextParameter(&Parameters);
  EFI_STATUS status = NewMessagingNode(MSG_UART_DP, 19, Node);
  if (status != EFI_SUCCESS) return status;
  // DEFAULT stands for 115200 baud here and for 8 data bits below, so the node holds real values
  // for these two, not a marker.
  WriteU64(*Node, 8, TextEquals(baud, u"DEFAULT") ? 115200 : ReadNumber(baud));
  WriteU8(*Node, 16, TextEquals(dataBits, u"DEFAULT") ? 8 : static_cast<UINT8>(ReadNumber(dataBits)));
  UINT8 parityValue;
  // Only the first letter counts, so "D" and "DEFAULT" both give 0. A digit or empty text reaches
  // the default case and is read as a number.
  switch (parity[0]) {
    case u'D': parityValue = 0; break;
    case u'N': parityValue = 1; break;
    case u'E': parityValue = 2; break;
    case u'O': parityValue = 3; break;
    case u'M': parityValue = 4; break;
    case u'S': parityValue = 5; break;
    default: parityValue = static_cast<UINT8>(ReadNumber(parity)); break;
  }
  WriteU8(*Node, 17, parityValue);
  // The stored value is a code, not the count: "1.5" gives 2 and "2" gives 3. "DEFAULT" matches no
  // word here, but as a number it also reads as 0.
  WriteU8(*Node, 18, TextEquals(stopBits, u"D")     ? 0
                     : TextEquals(stopBits, u"1")   ? 1
                     : TextEquals(stopBits, u"1.5") ? 2
                     : TextEquals(stopBits, u"2")   ? 3
                                                    : static_cast<UINT8>(ReadNumber(stopBits)));
  return EFI_SUCCESS;
}

// A non-zero Class or a SubClass of 0 or more is fixed by the caller and must not appear in the
// text. SubClass is an int so that 0 can be a fixed value and a negative one can mean "read it".
EFI_STATUS BuildUsbClassNode(CHAR16 *Parameters, UINT8 Class, int SubClass, EFI_DEVICE_PATH_PROTOCOL **Node) {
  EFI_STATUS status = NewMessagingNode(MSG_USB_CLASS_DP, 11, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU16(*Node, 4, static_cast<UINT16>(ParameterNumber(&Parameters)));
  WriteU16(*Node, 6, static_cast<UINT16>(ParameterNumber(&Parameters)));
  // Only the chosen side of the conditional runs, so the cursor moves only when the text carries
  // the value. With Class 3 and SubClass -1, "1,2,5,6" gives class 3, subclass 5 and, at offset
  // 10, 6.
  WriteU8(*Node, 8, Class != 0 ? Class : static_cast<UINT8>(ParameterNumber(&Parameters)));
  WriteU8(*Node, 9, SubClass >= 0 ? static_cast<UINT8>(SubClass) : static_cast<UINT8>(ParameterNumber(&Parameters)));
  WriteU8(*Node, 10, static_cast<UINT8>(ParameterNumber(&Parameters)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildUsbWwid) {
  const CHAR16 *vendor = NextParameter(&Parameters);
  const CHAR16 *product = NextParameter(&Parameters);
  const CHAR16 *interface = NextParameter(&Parameters);
  const CHAR16 *serial = NextParameter(&Parameters);
  UINTN length = TextLength(serial);
  // The length test keeps a lone quote from counting as both the opening and the closing one. A
  // quoted serial AB has length 4, becomes 2 and makes a node of 14 bytes.
  if (length > 1 && serial[0] == u'"' && serial[length - 1] == u'"') {
    ++serial;
    length -= 2;
  }
  EFI_STATUS status = NewMessagingNode(MSG_USB_WWID_DP, 10 + 2 * length, Node);
  if (status != EFI_SUCCESS) return status;
  // The interface is third in the text but first in the node, which is why all texts are taken
  // before any is stored.
  WriteU16(*Node, 4, static_cast<UINT16>(ReadNumber(interface)));
  WriteU16(*Node, 6, static_cast<UINT16>(ReadNumber(vendor)));
  WriteU16(*Node, 8, static_cast<UINT16>(ReadNumber(product)));
  // Counts by length rather than up to the NUL, since a closing quote may still follow. No
  // terminator is stored.
  for (UINTN i = 0; i < length; ++i) WriteU16(*Node, 10 + 2 * i, serial[i]);
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildLogicalUnit) { return BuildOneNumber(MSG_DEVICE_LOGICAL_UNIT_DP, 5, 1, Parameters, Node); }

DEVICE_PATH_BUILDER(BuildIscsi) {
  const CHAR16 *name = NextParameter(&Parameters);
  const CHAR16 *portalGroup = NextParameter(&Parameters);
  const CHAR16 *lun = NextParameter(&Parameters);
  const CHAR16 *headerDigest = NextParameter(&Parameters);
  const CHAR16 *dataDigest = NextParameter(&Parameters);
  const CHAR16 *authentication = NextParameter(&Parameters);
  const CHAR16 *protocol = NextParameter(&Parameters);
  UINTN nameLength = TextLength(name);
  // 18 fixed bytes, the name and the NUL that NarrowText adds: a name of 3 characters needs 22
  // bytes.
  EFI_STATUS status = NewMessagingNode(MSG_ISCSI_DP, 19 + nameLength, Node);
  if (status != EFI_SUCCESS) return status;
  NarrowText(name, nameLength, reinterpret_cast<CHAR8 *>(NodeBytes(*Node) + 18));
  WriteU16(*Node, 16, static_cast<UINT16>(ReadNumber(portalGroup)));
  WriteU64(*Node, 8, ReadNumber(lun));
  // Each recognised word sets one bit and other words leave it clear. CRC32C for the header
  // digest, no data digest and authentication "None" give 0x802.
  UINT16 login = 0;
  if (TextEquals(headerDigest, u"CRC32C")) login |= 1u << 1;
  if (TextEquals(dataDigest, u"CRC32C")) login |= 1u << 3;
  if (TextEquals(authentication, u"None")) login |= 1u << 11;
  if (TextEquals(authentication, u"CHAP_UNI")) login |= 1u << 12;
  WriteU16(*Node, 6, login);
  WriteU16(*Node, 4, TextEquals(protocol, u"TCP") ? 0 : 1);
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildVlan) { return BuildOneNumber(MSG_VLAN_DP, 6, 2, Parameters, Node); }

DEVICE_PATH_BUILDER(BuildDns) {
  // *Node is not set on this path, so the caller must have cleared it. The walker does so and
  // skips a null node.
  if (Parameters[0] == 0) return EFI_SUCCESS;  // no address, no node
  UINTN count = 1;
  UINT8 isIpv6 = 0;
  bool decided = false;
  // This scan must come before the first NextParameter call, which would overwrite a comma with a
  // NUL. The first "." or ":" decides the address family for the whole list.
  for (const CHAR16 *p = Parameters; *p != 0; ++p) {
    if (*p == u',') ++count;
    if (!decided && (*p == u'.' || *p == u':')) {
      isIpv6 = *p == u':';
      decided = true;
    }
  }
  // Each address gets a 16-byte slot, of which IPv4 fills the first four. Two IPv4 addresses make
  // 37 bytes, with the slots at offsets 5 and 21.
  EFI_STATUS status = NewMessagingNode(MSG_DNS_DP, 5 + 16 * count, Node);
  if (status != EFI_SUCCESS) return status;
  WriteU8(*Node, 4, isIpv6);
  for (UINTN i = 0; i < count; ++i) {
    const CHAR16 *address = NextParameter(&Parameters);
    if (isIpv6)
      ReadIpv6(address, *Node, 5 + 16 * i);
    else
      ReadIpv4(address, *Node, 5 + 16 * i);
  }
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildUri) {
  // The whole parameter text, commas included: it is not split.
  UINTN length = TextLength(Parameters);
  EFI_STATUS status = NewMessagingNode(MSG_URI_DP, 4 + length, Node);
  if (status != EFI_SUCCESS) return status;
  // Only the low byte of each character is kept, and no NUL follows: the node's length alone marks
  // the end.
  for (UINTN i = 0; i < length; ++i) WriteU8(*Node, 4 + i, static_cast<UINT8>(Parameters[i]));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildBluetooth) {
  EFI_STATUS status = NewMessagingNode(MSG_BLUETOOTH_DP, 10, Node);
  // Expects 12 hexadecimal digits without separators; with fewer the address is left unwritten.
  if (status == EFI_SUCCESS) ReadHexBytes(NextParameter(&Parameters), NodeBytes(*Node) + 4, 6);
  return status;
}

DEVICE_PATH_BUILDER(BuildWifi) {
  const CHAR16 *ssid = NextParameter(&Parameters);
  EFI_STATUS status = NewMessagingNode(MSG_WIFI_DP, 36, Node);
  if (status != EFI_SUCCESS) return status;
  // The field holds 32 bytes, so a longer name is cut off, and one of 32 or more characters has no
  // NUL behind it.
  for (UINTN i = 0; i < 32 && ssid[i] != 0; ++i) WriteU8(*Node, 4 + i, static_cast<UINT8>(ssid[i]));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildBluetoothLe) {
  EFI_STATUS status = NewMessagingNode(MSG_BLUETOOTH_LE_DP, 11, Node);
  if (status != EFI_SUCCESS) return status;
  ReadHexBytes(NextParameter(&Parameters), NodeBytes(*Node) + 4, 6);
  // The address ends at offset 9, so this single byte is the last of the 11.
  WriteU8(*Node, 10, static_cast<UINT8>(ParameterNumber(&Parameters)));
  return EFI_SUCCESS;
}

DEVICE_PATH_BUILDER(BuildSata) {
  EFI_STATUS status = NewMessagingNode(MSG_SATA_DP, 10, Node);
  if (status != EFI_SUCCESS) return status;
  // Three 16-bit fields, filled in text order; a parameter left out is stored as 0.
  WriteU16(*Node, 4, static_cast<UINT16>(ParameterNumber(&Parameters)));
  WriteU16(*Node, 6, static_cast<UINT16>(ParameterNumber(&Parameters)));
  WriteU16(*Node, 8, static_cast<UINT16>(ParameterNumber(&Parameters)));
  return EFI_SUCCESS;
}

}  // namespace device_path
