/*
 * Turns header fields and payloads into the exact bytes of IPv4, ICMP and UDP, and reads IPv4 back
 * out of Ethernet frames. The builders nest: an ICMP message or UDP datagram becomes the payload
 * of Ipv4Packet, whose result still needs an Ethernet header. Building and parsing share
 * InternetChecksum, which gives the value to store while the checksum field is zero, and 0 when a
 * correct checksum is already in place.
 */
#include "ipv4_frames.h"

#include <algorithm>

namespace nettest {

// Carries out of the low 16 bits are added back in: 45 00 FF FF sums to 0x144FF, folds to 0x4500
// and is returned as 0xBAFF. An odd last byte counts as the high half of a word, and no bytes at
// all give 0xFFFF.
uint16_t InternetChecksum(const uint8_t *bytes, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (length % 2) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// The options must fill a multiple of four bytes, 40 at most, since the header length is stored as
// a count of words in four bits: 20 bytes give 0x45, 24 give 0x46. Header and payload together
// must stay within 65535 bytes to fit the total length.
std::vector<uint8_t> Ipv4Packet(const Ipv4Fields &f, const std::vector<uint8_t> &payload) {
  size_t header = 20 + f.options.size();
  size_t total = header + payload.size();
  std::vector<uint8_t> p = {static_cast<uint8_t>(0x40 | header / 4),
                            0,
                            static_cast<uint8_t>(total >> 8),
                            static_cast<uint8_t>(total),
                            static_cast<uint8_t>(f.id >> 8),
                            static_cast<uint8_t>(f.id),
                            static_cast<uint8_t>(f.fragment >> 8),
                            static_cast<uint8_t>(f.fragment),
                            f.ttl,
                            f.protocol,
                            0,
                            0};
  p.insert(p.end(), f.src.begin(), f.src.end());
  p.insert(p.end(), f.dst.begin(), f.dst.end());
  p.insert(p.end(), f.options.begin(), f.options.end());
  uint16_t sum = InternetChecksum(p.data(), header);
  p[10] = static_cast<uint8_t>(sum >> 8);
  p[11] = static_cast<uint8_t>(sum);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

std::vector<uint8_t> IcmpMessage(uint8_t type, uint8_t code, uint16_t id, uint16_t sequence,
                                 const std::vector<uint8_t> &data) {
  std::vector<uint8_t> m = {type,
                            code,
                            0,
                            0,
                            static_cast<uint8_t>(id >> 8),
                            static_cast<uint8_t>(id),
                            static_cast<uint8_t>(sequence >> 8),
                            static_cast<uint8_t>(sequence)};
  m.insert(m.end(), data.begin(), data.end());
  // Unlike the IPv4 header's, this checksum covers the data too, so it has to come after the
  // insert.
  uint16_t sum = InternetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

std::vector<uint8_t> UdpDatagram(uint16_t source_port, uint16_t destination_port, const std::vector<uint8_t> &data) {
  size_t length = 8 + data.size();
  std::vector<uint8_t> d = {static_cast<uint8_t>(source_port >> 8),
                            static_cast<uint8_t>(source_port),
                            static_cast<uint8_t>(destination_port >> 8),
                            static_cast<uint8_t>(destination_port),
                            static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length),
                            0,
                            0};
  d.insert(d.end(), data.begin(), data.end());
  return d;
}

std::optional<Ipv4View> ParseIpv4Frame(const std::vector<uint8_t> &frame) {
  if (frame.size() < 14 + 20 || frame[12] != 0x08 || frame[13] != 0x00) return std::nullopt;
  const uint8_t *p = frame.data() + 14;
  Ipv4View v;
  std::copy(frame.begin(), frame.begin() + 6, v.destination.begin());
  v.header_length = static_cast<uint8_t>((p[0] & 15) * 4);
  if ((p[0] >> 4) != 4 || v.header_length < 20 || frame.size() < 14u + v.header_length) return std::nullopt;
  v.total_length = static_cast<uint16_t>(p[2] << 8 | p[3]);
  // Bytes beyond total_length, such as Ethernet padding, are allowed and stay out of the payload;
  // a frame too short for it is refused.
  if (v.total_length < v.header_length || frame.size() < 14u + v.total_length) return std::nullopt;
  v.id = static_cast<uint16_t>(p[4] << 8 | p[5]);
  v.fragment = static_cast<uint16_t>(p[6] << 8 | p[7]);
  v.ttl = p[8];
  v.protocol = p[9];
  std::copy(p + 12, p + 16, v.src.begin());
  std::copy(p + 16, p + 20, v.dst.begin());
  // A wrong checksum is recorded rather than refused, so that a test can check it.
  v.checksum_ok = InternetChecksum(p, v.header_length) == 0;
  v.options.assign(p + 20, p + v.header_length);
  v.payload.assign(p + v.header_length, p + v.total_length);
  return v;
}

}  // namespace nettest
