// A DHCP server as a test peer on the in-process switch, written from RFC 2131 apart from
// the driver: it reads the client's frames, answers DISCOVER and REQUEST as told, and
// keeps every client message it saw.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "frames.h"
#include "host/core.h"
#include "host/network.h"

namespace nettest {

struct DhcpMessage {
  Mac eth_to, eth_from;
  Ip ip_from, ip_to;
  uint16_t port_from = 0, port_to = 0;
  bool checksums_ok = false;  // IPv4 header and UDP
  uint8_t op = 0;
  uint32_t xid = 0;
  uint16_t flags = 0;
  Ip ciaddr{}, yiaddr{};
  Mac chaddr{};
  std::map<uint8_t, std::vector<uint8_t>> options;
  uint8_t type() const {
    auto it = options.find(53);
    return it == options.end() || it->second.size() != 1 ? 0 : it->second[0];
  }
};

// An IPv4/UDP datagram in an Ethernet frame, checksums filled in.
std::vector<uint8_t> UdpFrame(const Mac &to, const Mac &from, const Ip &src, const Ip &dst, uint16_t sport,
                              uint16_t dport, const std::vector<uint8_t> &payload);
std::optional<DhcpMessage> ParseDhcpFrame(const std::vector<uint8_t> &frame);
// A BOOTREPLY to the message with these options (in order, each code with its bytes).
std::vector<uint8_t> DhcpReply(const DhcpMessage &to, const Ip &yiaddr,
                               const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> &options);

class ScriptedDhcpServer {
 public:
  ScriptedDhcpServer(host::Core &core, host::VirtualSwitch::Port &port, const Mac &mac, const Ip &ip);
  ~ScriptedDhcpServer();
  // Answers what has arrived; also runs whenever the core polls.
  void Serve();

  Mac mac;
  Ip ip;
  Ip offer = {198, 51, 100, 146};
  uint32_t lease = 3600;
  bool answer_discover = true;
  bool answer_request = true;
  int nak_requests = 0;  // how many REQUESTs to refuse
  bool with_root_path = true;
  std::vector<DhcpMessage> seen;

 private:
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Options(uint8_t type) const;
  host::Core &core_;
  host::VirtualSwitch::Port &port_;
  int hook_;
};

}  // namespace nettest
