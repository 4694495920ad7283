/*
 * Plays the server side of DHCP on raw Ethernet frames. Serve() drains the port, turns each frame
 * into a DhcpMessage, records client messages in seen and answers them according to the public
 * switches, which a test may change between calls. Replies are built from the inside out: option
 * list, DHCP message, then UDP, IPv4 and Ethernet. It runs from the core's poll hook as well as
 * from direct calls, so a client blocked in a driver call still gets its answer.
 */
#include "dhcp_server.h"

#include <cstring>
#include <string>

namespace nettest {

namespace {

// Adds big-endian 16-bit words without folding, so sums over separate pieces can be added
// together. An odd last byte counts as the high half of a word: 45 00 01 gives 0x4500 + 0x0100 =
// 0x4600.
uint32_t Sum(const uint8_t *p, size_t n, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += (p[i] << 8) | p[i + 1];
  if (n & 1) sum += p[n - 1] << 8;
  return sum;
}
// Folds the carries back in and complements. Over data that includes its correct checksum the
// result is 0: 0x1FFFE folds to 0xFFFF, whose complement is 0.
uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}
void Put16(uint8_t *p, uint16_t v) {
  p[0] = v >> 8;
  p[1] = v & 0xFF;
}
uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

std::vector<uint8_t> Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

}  // namespace

std::vector<uint8_t> UdpFrame(const Mac &to, const Mac &from, const Ip &src, const Ip &dst, uint16_t sport,
                              uint16_t dport, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> ip(28 + payload.size(), 0);
  ip[0] = 0x45;
  Put16(&ip[2], static_cast<uint16_t>(ip.size()));
  ip[8] = 64;
  ip[9] = 17;
  std::memcpy(&ip[12], src.data(), 4);
  std::memcpy(&ip[16], dst.data(), 4);
  // Computed once the other header fields are in place and while the checksum field itself is
  // still zero.
  Put16(&ip[10], Fold(Sum(ip.data(), 20)));
  Put16(&ip[20], sport);
  Put16(&ip[22], dport);
  Put16(&ip[24], static_cast<uint16_t>(8 + payload.size()));
  std::memcpy(&ip[28], payload.data(), payload.size());
  // The UDP checksum also covers a pseudo header of both addresses, protocol 17 and the UDP
  // length.
  uint32_t pseudo = Sum(src.data(), 4) + Sum(dst.data(), 4) + 17 + 8 + static_cast<uint32_t>(payload.size());
  Put16(&ip[26], Fold(Sum(&ip[20], 8 + payload.size(), pseudo)));
  return EthernetFrame(to, from, 0x0800, ip);
}

// Returns nothing for a frame that is not IPv4 and UDP, is too short, lacks the cookie or has a
// truncated option. Ports and checksums do not reject a frame: they are reported for the caller to
// judge.
std::optional<DhcpMessage> ParseDhcpFrame(const std::vector<uint8_t> &frame) {
  if (frame.size() < 14 + 28 + 240 || frame[12] != 0x08 || frame[13] != 0x00) return std::nullopt;
  const uint8_t *ip = frame.data() + 14;
  size_t ihl = (ip[0] & 0x0F) * 4;
  if (ip[9] != 17 || frame.size() < 14 + ihl + 8) return std::nullopt;
  const uint8_t *udp = ip + ihl;
  // The UDP length, not the frame size, bounds the message, so Ethernet padding is never read as
  // options.
  size_t udp_length = Get16(udp + 4);
  if (udp_length < 8 + 240 || 14 + ihl + udp_length > frame.size()) return std::nullopt;
  DhcpMessage m;
  std::memcpy(m.eth_to.data(), frame.data(), 6);
  std::memcpy(m.eth_from.data(), frame.data() + 6, 6);
  std::memcpy(m.ip_from.data(), ip + 12, 4);
  std::memcpy(m.ip_to.data(), ip + 16, 4);
  m.port_from = Get16(udp);
  m.port_to = Get16(udp + 2);
  uint32_t pseudo = Sum(ip + 12, 8) + 17 + static_cast<uint32_t>(udp_length);
  m.checksums_ok = Fold(Sum(ip, ihl)) == 0 && Fold(Sum(udp, udp_length, pseudo)) == 0;
  const uint8_t *d = udp + 8;
  m.op = d[0];
  m.xid = (uint32_t(d[4]) << 24) | (d[5] << 16) | (d[6] << 8) | d[7];
  m.flags = Get16(d + 10);
  std::memcpy(m.ciaddr.data(), d + 12, 4);
  std::memcpy(m.yiaddr.data(), d + 16, 4);
  std::memcpy(m.chaddr.data(), d + 28, 6);
  if (d[236] != 99 || d[237] != 130 || d[238] != 83 || d[239] != 99) return std::nullopt;
  size_t at = 240, end = udp_length - 8;
  while (at < end && d[at] != 255) {
    // A pad byte has no length byte, so it is stepped over alone.
    if (d[at] == 0) {
      ++at;
      continue;
    }
    // The first test guards the read of the length byte in the second.
    if (at + 2 > end || at + 2 + d[at + 1] > end) return std::nullopt;
    // A code that occurs twice keeps its last value.
    m.options[d[at]] = std::vector<uint8_t>(d + at + 2, d + at + 2 + d[at + 1]);
    at += 2 + d[at + 1];
  }
  return m;
}

// Copies xid and chaddr from the client's message so that the client can match the reply. Each
// value must fit in 255 bytes, since its length is written as one byte.
std::vector<uint8_t> DhcpReply(const DhcpMessage &to, const Ip &yiaddr,
                               const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> &options) {
  std::vector<uint8_t> d(240, 0);
  d[0] = 2;
  d[1] = 1;
  d[2] = 6;
  auto xid = Be32(to.xid);
  std::memcpy(&d[4], xid.data(), 4);
  std::memcpy(&d[16], yiaddr.data(), 4);
  std::memcpy(&d[28], to.chaddr.data(), 6);
  d[236] = 99, d[237] = 130, d[238] = 83, d[239] = 99;
  for (const auto &[code, value] : options) {
    d.push_back(code);
    d.push_back(static_cast<uint8_t>(value.size()));
    d.insert(d.end(), value.begin(), value.end());
  }
  d.push_back(255);
  return d;
}

ScriptedDhcpServer::ScriptedDhcpServer(host::Core &core, host::VirtualSwitch::Port &port, const Mac &mac_,
                                       const Ip &ip_)
    : mac(mac_), ip(ip_), core_(core), port_(port) {
  // The hook captures this, so the destructor has to remove it before the object goes away.
  hook_ = core_.AddPollHook([this] { Serve(); });
}

ScriptedDhcpServer::~ScriptedDhcpServer() { core_.RemovePollHook(hook_); }

// The order is part of the contract: the Parse test counts seven entries and looks up option 6 by
// index.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> ScriptedDhcpServer::Options(uint8_t type) const {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> options = {
      {53, {type}},
      {54, {ip.begin(), ip.end()}},
      {51, Be32(lease)},
      {1, {255, 255, 255, 0}},
      {3, {198, 51, 100, 1}},
      {6, {198, 51, 100, 53, 198, 51, 100, 54}},
  };
  if (with_root_path) {
    std::string root = "iscsi:198.51.100.1::3260:1:iqn.2026-12.test:disk";
    options.push_back({17, std::vector<uint8_t>(root.begin(), root.end())});
  }
  return options;
}

void ScriptedDhcpServer::Serve() {
  std::vector<uint8_t> frame;
  while (port_.Receive(&frame)) {
    auto m = ParseDhcpFrame(frame);
    if (!m || m->op != 1 || m->port_to != 67) continue;
    // Recorded before the switches are looked at, so a server told to stay silent still shows what
    // it received.
    seen.push_back(*m);
    const Mac reply_to = m->chaddr;
    if (m->type() == 1 && answer_discover) {
      auto reply = DhcpReply(*m, offer, Options(2));
      // Sent straight to the client's hardware address, as it cannot yet answer ARP for the
      // address it is being offered.
      frame = UdpFrame(reply_to, mac, ip, offer, 67, 68, reply);
      port_.Send(frame.data(), frame.size());
    } else if (m->type() == 3 && answer_request) {
      bool nak = nak_requests > 0;
      if (nak) --nak_requests;
      // A refusal carries just the message type and the server identifier, with a zero yiaddr, and
      // goes to the IP broadcast address. With nak_requests at 1, the first REQUEST gets this and
      // the next an ACK.
      auto reply = nak ? DhcpReply(*m, {0, 0, 0, 0}, {{53, {6}}, {54, {ip.begin(), ip.end()}}})
                               : DhcpReply(*m, offer, Options(5));
      frame = UdpFrame(reply_to, mac, ip, nak ? Ip{255, 255, 255, 255} : offer, 67, 68, reply);
      port_.Send(frame.data(), frame.size());
    } else if (m->type() == 8) {  // INFORM: an ACK without a lease, to ciaddr
      auto reply = DhcpReply(*m, {0, 0, 0, 0}, {{53, {5}}, {54, {ip.begin(), ip.end()}}, {1, {255, 255, 255, 0}}});
      frame = UdpFrame(reply_to, mac, ip, m->ciaddr, 67, m->port_from, reply);
      port_.Send(frame.data(), frame.size());
    }
  }
}

}  // namespace nettest
