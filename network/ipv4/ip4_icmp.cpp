// ICMP: echo requests answered here, redirects followed in the route caches, errors and
// other queries handed to the instances.
#include "base/byte_order.h"
#include "base/memory.h"
#include "ip4_records.h"

namespace ip4 {

namespace {

constexpr UINT32 kIcmpHeaderLength = 8;
constexpr UINT8 kEchoReply = 0;
constexpr UINT8 kRedirect = 5;
constexpr UINT8 kEchoRequest = 8;

// The message quotes the header of a datagram sent from here, so its source picks the interface
// and its destination the route. The caller has checked that 28 bytes are present and still owns
// the packet. They are copied out because they may span several blocks.
VOID FollowRedirect(Ip4Service *Service, PacketBuffer *Packet) {
  UINT8 message[kIcmpHeaderLength + kMinHeaderLength];
  CopyPacketData(Packet, 0, sizeof message, message);
  HostHeader embedded = ReadHeader(message + kIcmpHeaderLength);
  UINT32 gateway = ReadBigEndian32(message + 4);
  UINT32 sender = ReadHeader(Packet->NetworkHeader).Src;
  for (Ip4Interface &interface : Interfaces(&Service->Interfaces)) {
    if (!interface.Configured || interface.Ip != embedded.Src) continue;
    // The new gateway must be on the interface's own subnet. With a 24-bit mask, its first three
    // bytes must equal those of the interface address.
    if (((gateway ^ interface.Ip) & interface.SubnetMask) != 0) return;
    for (Ip4Instance &instance : InterfaceInstances(&interface.IpInstances)) {
      if (!instance.RouteTable) continue;
      Ip4RouteCacheEntry *entry = FindCachedRoute(instance.RouteTable, embedded.Dst, embedded.Src);
      // Only a route that now goes through the sender of the redirect is changed.
      if (entry && entry->NextHop == sender) entry->NextHop = gateway;
    }
    return;
  }
}

// Consumes the request. Identifier, sequence number and data come back unchanged, because only the
// type and the checksum are rewritten in the copy.
VOID AnswerEcho(Ip4Service *Service, PacketBuffer *Request) {
  PacketBuffer *reply = DuplicatePacketBuffer(Request, kHeadSpace);
  // Read before the request is freed, since NetworkHeader points into its storage.
  HostHeader request = ReadHeader(Request->NetworkHeader);
  FreePacketBuffer(Request);
  if (!reply) return;
  UINT8 *type = GetPacketByte(reply, 0, nullptr);
  type[0] = kEchoReply;
  // The checksum field must be zero while the new sum is taken.
  type[2] = type[3] = 0;
  // The reply is one block, so its checksum field sits in the same block as its type.
  WriteLittleEndian16(type + 2, static_cast<UINT16>(~ChecksumPacketBuffer(reply)));
  HostHeader header{};
  header.Ttl = 64;
  header.Protocol = kProtocolIcmp;
  header.Dst = request.Src;
  // After a failure the reply still belongs to this method; otherwise FreeSentPacket gets it once
  // it is sent.
  if (EFI_ERROR(Output(Service, nullptr, reply, &header, nullptr, 0, 0, FreeSentPacket, nullptr)))
    FreePacketBuffer(reply);
}

}  // namespace

// Takes over the packet, whose IP header is already trimmed off. Messages that break out of the
// switch are too short for their class or of no known class; they are counted as dropped.
VOID IcmpInput(Ip4Service *Service, PacketBuffer *Packet) {
  UINT8 *type = GetPacketByte(Packet, 0, nullptr);
  // The checksum is always verified, a zero field too.
  if (Packet->TotalSize < 4 || !type || *type > 16 || ChecksumPacketBuffer(Packet) != 0xFFFF) {
    ++Service->Dropped;
    FreePacketBuffer(Packet);
    return;
  }
  switch (IcmpClass(*type)) {
    case kIcmpError:
      if (Packet->TotalSize < kIcmpHeaderLength + kMinHeaderLength) break;
      if (*type == kRedirect) {
        FollowRedirect(Service, Packet);
        FreePacketBuffer(Packet);
        return;
      }
      // DeliverQueue passes this status on in the receive token, so the receiver can tell an error
      // from ordinary data.
      ClipOf(Packet)->Status = EFI_ICMP_ERROR;
      Demultiplex(Service, Packet);
      return;
    case kIcmpQuery:
      if (Packet->TotalSize < kIcmpHeaderLength) break;
      if (*type == kEchoRequest) {
        AnswerEcho(Service, Packet);
        return;
      }
      Demultiplex(Service, Packet);
      return;
    default:
      break;
  }
  ++Service->Dropped;
  FreePacketBuffer(Packet);
}

}  // namespace ip4
