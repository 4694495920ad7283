// What every hosted network card looks like to the firmware: its Ethernet mode and its
// device path.
#include <cstring>

#include "efi/protocol/device_path.h"
#include "host/network.h"

namespace host {

namespace {

constexpr UINT8 kEthernetIfType = 1;

// Appends one device path node as raw bytes. The header is filled in on a copy, so callers set
// just the node's own fields. The length covers the header and is stored low byte first: a 6-byte
// PCI node gets 6, 0.
template <typename Node>
void AppendNode(std::vector<uint8_t> *path, UINT8 type, UINT8 subtype, const Node &node) {
  Node copy = node;
  copy.Header.Type = type;
  copy.Header.SubType = subtype;
  copy.Header.Length[0] = static_cast<UINT8>(sizeof(Node));
  copy.Header.Length[1] = static_cast<UINT8>(sizeof(Node) >> 8);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&copy);
  path->insert(path->end(), bytes, bytes + sizeof(Node));
}

}  // namespace

std::vector<uint8_t> CardDevicePath(const MacAddress &mac, uint8_t pci_device) {
  std::vector<uint8_t> path;
  ACPI_HID_DEVICE_PATH root{};
  // PNP0A03 is the PCI root bridge, which makes this node PciRoot(0x0) with the zeroed UID.
  root.HID = EISA_PNP_ID(0x0A03);
  AppendNode(&path, ACPI_DEVICE_PATH, ACPI_DP, root);
  PCI_DEVICE_PATH pci{};
  pci.Device = pci_device;
  AppendNode(&path, HARDWARE_DEVICE_PATH, HW_PCI_DP, pci);
  MAC_ADDR_DEVICE_PATH node{};
  std::memcpy(node.MacAddress.Addr, mac.data(), 6);
  node.IfType = kEthernetIfType;
  AppendNode(&path, MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, node);
  // The end node is a bare header, so its four bytes are written directly, with length 4, 0.
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return path;
}

// Fields not set here stay zero, so the card starts with no receive filter enabled and no
// non-volatile storage. ReceiveFilterMask lists what may be enabled, not what is.
EFI_SIMPLE_NETWORK_MODE EthernetCardMode(const MacAddress &mac, uint32_t mtu) {
  EFI_SIMPLE_NETWORK_MODE mode{};
  mode.State = EfiSimpleNetworkStopped;
  mode.HwAddressSize = 6;
  mode.MediaHeaderSize = 14;
  mode.MaxPacketSize = mtu;
  mode.ReceiveFilterMask = EFI_SIMPLE_NETWORK_RECEIVE_UNICAST | EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST |
                           EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST | EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS |
                           EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST;
  mode.MaxMCastFilterCount = MAX_MCAST_FILTER_CNT;
  // Fills 6 bytes of the longer EFI address field; the rest stays zero.
  std::memcpy(mode.CurrentAddress.Addr, mac.data(), 6);
  std::memcpy(mode.PermanentAddress.Addr, mac.data(), 6);
  std::memset(mode.BroadcastAddress.Addr, 0xFF, 6);
  mode.IfType = kEthernetIfType;
  mode.MacAddressChangeable = TRUE;
  mode.MultipleTxSupported = TRUE;
  mode.MediaPresentSupported = TRUE;
  return mode;
}

}  // namespace host
