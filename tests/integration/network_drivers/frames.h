// Ethernet and ARP frames as a peer on the wire builds and reads them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace nettest {

using Mac = std::array<uint8_t, 6>;
using Ip = std::array<uint8_t, 4>;

inline constexpr Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::vector<uint8_t> EthernetFrame(const Mac &to, const Mac &from, uint16_t type, const std::vector<uint8_t> &payload);
// With an 802.1Q tag of VLAN vid (priority 0) after the addresses.
std::vector<uint8_t> TaggedFrame(const Mac &to, const Mac &from, uint16_t vid, uint16_t type,
                                 const std::vector<uint8_t> &payload);
// ARP over Ethernet for IPv4: operation 1 (request) or 2 (reply).
std::vector<uint8_t> ArpPacket(uint16_t operation, const Mac &sender_mac, const Ip &sender_ip, const Mac &target_mac,
                               const Ip &target_ip);

struct ArpView {
  uint16_t operation;
  Mac sender_mac;
  Ip sender_ip;
  Mac target_mac;
  Ip target_ip;
  Mac destination;  // of the frame
};
// The ARP packet in an (untagged) Ethernet frame, if it is one.
std::optional<ArpView> ParseArpFrame(const std::vector<uint8_t> &frame);

}  // namespace nettest
