/*
 * Builds and reads frames as plain byte vectors, with multi-byte fields in network order. The two
 * frame builders wrap a payload in an Ethernet header, and the ARP builder makes such a payload,
 * not a whole frame. Nothing is padded to the Ethernet minimum or given a check sequence.
 */
#include "frames.h"

#include <algorithm>

namespace nettest {

std::vector<uint8_t> EthernetFrame(const Mac &to, const Mac &from, uint16_t type, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> frame(to.begin(), to.end());
  frame.insert(frame.end(), from.begin(), from.end());
  frame.push_back(static_cast<uint8_t>(type >> 8));
  frame.push_back(static_cast<uint8_t>(type));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

std::vector<uint8_t> TaggedFrame(const Mac &to, const Mac &from, uint16_t vid, uint16_t type,
                                 const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> frame(to.begin(), to.end());
  frame.insert(frame.end(), from.begin(), from.end());
  // The tag sits between the addresses and the real type. VLAN 100 gives 81 00 00 64. A vid above
  // 4095 would spill into the priority bits.
  frame.insert(frame.end(), {0x81, 0x00, static_cast<uint8_t>(vid >> 8), static_cast<uint8_t>(vid),
                             static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)});
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

std::vector<uint8_t> ArpPacket(uint16_t operation, const Mac &sender_mac, const Ip &sender_ip, const Mac &target_mac,
                               const Ip &target_ip) {
  std::vector<uint8_t> p = {0x00, 0x01, 0x08, 0x00, 6, 4, static_cast<uint8_t>(operation >> 8),
                            static_cast<uint8_t>(operation)};
  p.insert(p.end(), sender_mac.begin(), sender_mac.end());
  p.insert(p.end(), sender_ip.begin(), sender_ip.end());
  p.insert(p.end(), target_mac.begin(), target_mac.end());
  p.insert(p.end(), target_ip.begin(), target_ip.end());
  return p;
}

std::optional<ArpView> ParseArpFrame(const std::vector<uint8_t> &frame) {
  // At least 42 bytes are needed, and longer frames pass, so padding after the packet does no
  // harm.
  if (frame.size() < 14 + 28 || frame[12] != 0x08 || frame[13] != 0x06) return std::nullopt;
  const uint8_t *p = frame.data() + 14;
  if (p[0] != 0 || p[1] != 1 || p[2] != 8 || p[3] != 0 || p[4] != 6 || p[5] != 4) return std::nullopt;
  ArpView view;
  view.operation = static_cast<uint16_t>(p[6] << 8 | p[7]);
  std::copy(p + 8, p + 14, view.sender_mac.begin());
  std::copy(p + 14, p + 18, view.sender_ip.begin());
  std::copy(p + 18, p + 24, view.target_mac.begin());
  std::copy(p + 24, p + 28, view.target_ip.begin());
  // Kept apart from target_mac, so a test can tell a broadcast request from a unicast one.
  std::copy(frame.begin(), frame.begin() + 6, view.destination.begin());
  return view;
}

}  // namespace nettest
