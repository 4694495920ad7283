// TCP segments as bytes (RFC 9293 3.1): reading a header with its options after the
// checksum, and writing one.
#pragma once
#include "tcp_connection.h"

namespace tcp {

constexpr UINT32 kHeaderLength = 20;
constexpr UINT32 kMaxHeaderLength = 60;

struct Ports {
  UINT16 Source;
  UINT16 Destination;
};

// Checks the checksum (pseudo header of Source and Destination) and the header; fills
// the segment (its data points into Bytes). FALSE for a segment to drop.
BOOLEAN ReadSegment(const UINT8 *Bytes, UINT32 Length, const UINT8 Source[4], const UINT8 Destination[4],
                    Ports *PortsOut, Segment *Out);
// The header bytes (options included) for the segment; its length. Header holds
// kMaxHeaderLength bytes. The checksum covers the data pieces too.
UINT32 WriteHeader(UINT8 *Header, const Outgoing &S, UINT16 SourcePort, UINT16 DestinationPort,
                   const UINT8 Source[4], const UINT8 Destination[4]);

}  // namespace tcp
