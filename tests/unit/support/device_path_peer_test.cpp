// Device path to text against a peer: libefivar's formatter on the shared corpus. Both
// texts are normalised where the text form allows either notation (a number in decimal
// or in hexadecimal with "0x", hexadecimal digits in either case); every difference that
// remains is listed below with the rule that makes our text what it is, and the peer's
// exact text, so that the list stays true.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "device_path_corpus.h"
#include "efiboot_peer.h"
#include "fake_boot_services.h"
#include "support/device_path_text.h"

namespace {

// One known disagreement with the peer. PeerText is compared exactly as the peer wrote it, without
// normalising, so its letter case and number notation matter. Rule takes no part in any
// comparison; it is only printed when an expectation fails.
struct Difference {
  std::string PeerText;
  const char *Rule;
};

// The keys are the Name values of the corpus entries. A lookup starts from the corpus, so a key
// has to match its entry's name exactly to take effect, and an entry without a key has to agree
// with the peer after normalising. The map is built on the first call and shared by later ones.
const std::map<std::string, Difference> &Differences() {
  static const std::map<std::string, Difference> differences = {
      {"parallel", {"Acpi(0x040141d0,0x0)", "PNP0401 has the keyword ParallelPort"}},
      {"acpi_pnp", {"AcpiContainer()", "PNP ids without a keyword print as Acpi(PNPxxxx,UID)"}},
      {"acpi_exp",
       {"PcieRoot(XYZ)", "an expanded node with empty HIDSTR and CIDSTR and UID 0 prints as AcpiExp(HID,CID,UIDSTR)"}},
      {"acpi_ex", {"PcieRoot()", "expanded nodes keep their AcpiEx keyword whatever their HID"}},
      {"acpi_ex_strings", {"AcpiEx(ABC0001,,U1)", "the AcpiEx shortcut form gives HID, UID, CID in that order"}},
      {"atapi", {"Ata(1,0,0)", "the channel and drive print as Primary/Secondary and Master/Slave"}},
      {"scsi", {"SCSI(2,0)", "the keyword is Scsi"}},
      {"fibre", {"Fibre(1122334455667788,1)", "the WWN is hexadecimal with 0x"}},
      {"fibre_ex",
       {"Fibre(1122334455667788,1)", "the extended node is FibreEx, its WWN and LUN bytes printed as stored"}},
      {"sas_ex",
       {"SAS(7fff040000000000,0,0,NoTopology)",
        "SasEx reads its own layout: address at 4, LUN at 12, topology at 20, port at 22 (the peer reads the "
        "vendor layout, past the node's end)"}},
      {"sas_ex_bay", {"SAS(7fff040000000000,0,0,NoTopology)", "as sas_ex"}},
      {"sas_ex_none", {"SAS(7fff040000000000,0,0,NoTopology)", "as sas_ex"}},
      {"nvme", {"NVMe(0x1,01-02-03-04-05-06-07-08)", "the EUI-64 prints from byte 15 down to byte 8"}},
      {"i1394", {"I1394(0x1020304050607)", "the GUID prints as sixteen hexadecimal digits without 0x"}},
      {"usb_wwid",
       {"UsbWwid(1234,5678,0,SN0)",
        "vendor and product are hexadecimal with 0x; the serial number is the whole UCS-2 text, in quotes"}},
      {"usb_class", {"UsbClass(1,2,0,0)", "UsbClass prints vendor, product, class, subclass and protocol"}},
      {"ipv4",
       {"IPv4(192.168.1.10192.168.1.1,6,1)",
        "remote address first, protocol and origin by name, local address, gateway and mask, comma-separated"}},
      {"ipv4_short", {"IPv4(10.0.0.210.0.0.1,11,0)", "as ipv4, without gateway and mask in a 19-byte node"}},
      {"ipv6",
       {"IPv6([120:b80d:::200]:<->[120:b80d:::100]:,6,0)",
        "addresses print as eight 4-digit groups, most significant byte first, with protocol, origin, "
        "prefix and gateway"}},
      {"ipv6_short", {"IPv6([120:b80d:::200]:<->[120:b80d:::100]:,6,0)", "as ipv6, without prefix and gateway"}},
      {"infiniband",
       {"Infiniband(00000001,efcdab8967452301fe800000,10,32,48)",
        "the port GID prints as a GUID and the identifiers in hexadecimal with 0x"}},
      {"iscsi", {"iSCSI(iqn.2026-12.example:t1,1,0x0,CRC32,CRC32,None,TCP)", "the digest is named CRC32C"}},
      {"iscsi_chap",
       {"iSCSI(iqn.a:b,2,0x500000000000000,None,None,CHAP_UNI,TCP)", "the LUN prints as one 64-bit number"}},
      {"dns_ipv6", {"Dns([120:b80d:::5300])", "IPv6 addresses print as eight 4-digit groups"}},
      {"bluetooth", {"Bluetooth(00:1a:7d:da:71:13)", "the address prints as twelve digits without separators"}},
      {"bluetooth_le", {"BluetoothLE(00:1a:7d:da:71:13,1)", "as bluetooth"}},
      {"wifi",
       {"Wi-Fi(48:6f:6d:65:4e:65:74:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00)",
        "the SSID prints as text up to its NUL"}},
      {"uart_flow", {"UartFlowControl(Hardware)", "the keyword is UartFlowCtrl"}},
      {"sas",
       {"SAS(5000c50012345678,0,0,NoTopology)",
        "SAS prints address and LUN with 0x, the port, the decoded topology and the reserved field"}},
      {"hd_gpt",
       {"HD(1,GPT,a1b2c3d4-e5f6-4789-abcd-ef0123456789,0x800,0x100000)/File(\\EFI\\BOOT\\BOOTAA64.EFI)",
        "a file-path node prints as its name alone"}},
      {"file_path", {"File(\\EFI\\BOOT)", "a file-path node prints as its name alone"}},
      {"firmware_volume",
       {"FvVol(3b1c6a2e-7f4d-4e9a-8c21-5d6e7f8091a2)/FvFile(fe800000-0000-0000-0123-456789abcdef)",
        "the firmware volume keyword is Fv"}},
      {"ram_disk", {"Ramdisk(0x1000,0x1fff,1,3b1c6a2e-7f4d-4e9a-8c21-5d6e7f8091a2)", "the keyword is RamDisk"}},
      {"two_instances",
       {"PciRoot(0x0)/Pci(0x1,0x0)", "every instance is printed, the instances joined by a comma"}},
      {"generic_type", {"Path(9,1,)", "a node without data has no data field"}},
  };
  return differences;
}

std::string Upper(std::string s) {
  // The cast to unsigned char comes first because toupper is undefined for negative values, which
  // a plain char above 0x7F can have.
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool AllOf(const std::string &s, size_t from, int (*is)(int)) {
  // Nothing after from counts as no match, so an empty parameter or a bare "0x" is never taken for
  // a number and never reaches stoull, which would throw.
  if (s.size() <= from) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (!is(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A number in either notation becomes its decimal value; other text is upper-cased.
std::string NormaliseParameter(const std::string &p) {
  // At most 18 characters means "0x" and 16 digits, which fits in 64 bits; a longer number would
  // make stoull throw, so it stays text. Example: "0x1f" becomes "31".
  if (p.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && AllOf(p, 2, isxdigit) && p.size() <= 18)
    return std::to_string(std::stoull(p.substr(2), nullptr, 16));
  // Nineteen decimal digits always fit in 64 bits, twenty may not. Leading zeros vanish here, so
  // "00000001" becomes "1". Hexadecimal digits without a prefix are read as decimal if they hold
  // no letter: "1122334455667788" stays as it is and does not equal "0x1122334455667788".
  if (AllOf(p, 0, isdigit) && p.size() <= 19) return std::to_string(std::stoull(p));
  return Upper(p);
}

// Rewrites only what stands between parentheses, one parameter at a time. Keywords, file names and
// separators are copied unchanged, so a difference in their case or punctuation still counts as a
// difference.
std::string Normalise(const std::string &text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('(', i);
    size_t stop = text.find_first_of("/,", i);
    // A separator before the next parenthesis, or no parenthesis at all, means a node printed as a
    // bare name, such as a file path. It is copied up to and including the separator, so that the
    // parenthesis of a later node is not taken for its own.
    if (open == std::string::npos || (stop != std::string::npos && stop < open)) {
      size_t end = stop == std::string::npos ? text.size() : stop;
      out += text.substr(i, end - i);
      if (end < text.size()) out += text[end];
      // At the end of the text this steps one past its size, which ends the loop.
      i = end + 1;
      continue;
    }
    size_t close = text.find(')', open);
    // Without a closing parenthesis the rest of the text is taken as parameters, and the output
    // still gets its ")".
    if (close == std::string::npos) close = text.size();
    out += text.substr(i, open - i) + "(";
    std::string parameters = text.substr(open + 1, close - open - 1);
    size_t start = 0;
    // Runs at least once and keeps empty parameters, so "Dns()" stays "Dns()" and "Path(9,1,)"
    // remains different from "Path(9,1)".
    for (;;) {
      size_t comma = parameters.find(',', start);
      // For the last parameter comma is npos; the count is then larger than what is left, and
      // substr stops at the end of the string.
      out += NormaliseParameter(parameters.substr(start, comma - start));
      if (comma == std::string::npos) break;
      out += ",";
      start = comma + 1;
    }
    out += ")";
    i = close + 1;
    // The character after the parenthesis is copied as it stands, so a "/" between nodes and a ","
    // between instances stay distinct.
    if (i < text.size()) out += text[i++];
  }
  return out;
}

using DevicePathPeer = FakeFirmware;

TEST_F(DevicePathPeer, NormalisationRules) {
  // Both sides become "Pci(31,2)".
  EXPECT_EQ(Normalise("Pci(0x1f,0x2)"), Normalise("Pci(31,2)"));
  EXPECT_EQ(Normalise("VenHw(3b1c6a2e-7f4d-4e9a-8c21-5d6e7f8091a2,01ab)"),
            "VenHw(3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A2,01AB)");
  EXPECT_NE(Normalise("Scsi(2,0)"), Normalise("SCSI(2,0)")) << "keywords are not normalised";
}

// Every corpus entry goes through both formatters. An unlisted entry must match after normalising.
// A listed one must give exactly the recorded peer text and must still differ from ours, so an
// entry that has become out of date fails as well.
TEST_F(DevicePathPeer, AgreesWithLibefivarExceptWhereARuleSaysOtherwise) {
  for (const CorpusEntry &e : DevicePathCorpus()) {
    SCOPED_TRACE(e.Name);
    // FALSE and TRUE are the display-only and shortcut arguments: the peer is compared with the
    // full text that uses shortcut forms.
    CHAR16 *text =
        ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(e.Path.data()), FALSE, TRUE);
    // A null text ends the whole test here, since the lines below read it.
    ASSERT_NE(text, nullptr);
    std::string ours = Narrow(text);
    // The text is a pool block owned by the caller, and the fixture checks pool memory at the end
    // of the test.
    gBS->FreePool(text);
    std::string peer = PeerDevicePathText(e.Path);
    auto rule = Differences().find(e.Name);
    if (rule == Differences().end()) {
      EXPECT_EQ(Normalise(ours), Normalise(peer)) << "ours: " << ours << "\npeer: " << peer;
    } else {
      EXPECT_EQ(peer, rule->second.PeerText) << rule->second.Rule;
      // Without this check a rule could stay listed after both texts had come to agree.
      EXPECT_NE(Normalise(ours), Normalise(peer)) << "no longer differs: " << rule->second.Rule;
    }
  }
}

}  // namespace
