// IPv4, ICMP and UDP as a peer on the wire builds and reads them (network byte order,
// checksums worked out here, independently of the driver).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frames.h"

namespace nettest {

// The Internet checksum of bytes (the complement of the ones'-complement sum of
// big-endian words), as RFC 1071 defines it.
uint16_t InternetChecksum(const uint8_t *bytes, size_t length);

struct Ipv4Fields {
  Ip src;
  Ip dst;
  uint8_t protocol = 17;
  uint8_t ttl = 64;
  uint16_t id = 1;
  uint16_t fragment = 0;  // flags and offset in 8-byte units
  std::vector<uint8_t> options;
};
// A datagram with a correct header checksum.
std::vector<uint8_t> Ipv4Packet(const Ipv4Fields &fields, const std::vector<uint8_t> &payload);
// An ICMP message with a correct checksum.
std::vector<uint8_t> IcmpMessage(uint8_t type, uint8_t code, uint16_t id, uint16_t sequence,
                                 const std::vector<uint8_t> &data);
// A UDP datagram (checksum 0: none).
std::vector<uint8_t> UdpDatagram(uint16_t source_port, uint16_t destination_port, const std::vector<uint8_t> &data);

struct Ipv4View {
  Mac destination;
  uint8_t header_length;
  uint16_t total_length;
  uint16_t id;
  uint16_t fragment;
  uint8_t ttl;
  uint8_t protocol;
  Ip src;
  Ip dst;
  bool checksum_ok;
  std::vector<uint8_t> options;
  std::vector<uint8_t> payload;
};
// The IPv4 datagram in an Ethernet frame, if it is one.
std::optional<Ipv4View> ParseIpv4Frame(const std::vector<uint8_t> &frame);

}  // namespace nettest
