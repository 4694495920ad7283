// The client's UDP datagrams as IPv4 frames over the service's MNP child.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "dhcp4.h"
#include "internet_checksum.h"

namespace dhcp4 {

namespace {

constexpr UINT16 kIpv4EtherType = 0x0800;
constexpr UINT32 kIpHeader = 20;
constexpr UINT32 kUdpHeader = 8;
constexpr UINT8 kUdpProtocol = 17;

// A frame in flight with its token; freed when the transmit completes.
struct TxRecord {
  // The token, the transmit data and the address sit beside the frame because MNP uses them after
  // SendDatagram has returned.
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN Token;
  EFI_MANAGED_NETWORK_TRANSMIT_DATA TxData;
  EFI_MAC_ADDRESS Destination;
  // The frame runs on past this one byte; the allocation adds its full length to the size of the
  // record.
  UINT8 Packet[1];
};

// Context is the TxRecord. This runs only for transmits that MNP accepted; SendDatagram cleans up
// after the others itself.
VOID EFIAPI TransmitDone(EFI_EVENT Event, VOID *Context) {
  gBS->CloseEvent(Event);
  FreePool(Context);
}

// The counter is shared by all services and wraps after 65535. With a count of 1 and a last
// address byte of 0x20 the result is 0x21.
UINT16 Identification(Dhcp4Service *Service) {
  static UINT16 next = 0;
  return static_cast<UINT16>(++next ^ Service->Mac.Addr[5]);
}

VOID EFIAPI ReceiveDone(EFI_EVENT Event, VOID *Context) {
  auto *service = static_cast<Dhcp4Service *>(Context);
  // Cleared first, since QueueReceive does nothing while a receive is marked as pending.
  service->Receiving = FALSE;
  EFI_MANAGED_NETWORK_RECEIVE_DATA *data = service->RxToken.Packet.RxData;
  if (service->RxToken.Status == EFI_SUCCESS && data) {
    EFI_IPv4_ADDRESS destination;
    UINT16 port = 0;
    const UINT8 *payload = nullptr;
    UINT32 length = 0;
    EFI_MAC_ADDRESS from{};
    if (data->SourceAddress) CopyMem(from.Addr, data->SourceAddress, service->HwLength);
    // Copied out first: a callback may stop the service, and the frame goes back now.
    UINT8 *copy = nullptr;
    // Payloads shorter than the fixed part are dropped here, so the consumers below can read the
    // header without checking.
    if (ReadDatagram(static_cast<const UINT8 *>(data->PacketData), data->DataLength, &destination, &port, &payload,
                     &length) &&
        length >= kFixedLength)
      copy = static_cast<UINT8 *>(AllocateCopyPool(length, payload));
    // The payload pointer refers into the frame and must not be used once MNP has it back.
    gBS->SignalEvent(data->RecycleEvent);
    if (copy) {
      // The service's own process uses only the client port, while exchanges may listen on others.
      if (port == kClientPort) ProcessMessage(service, copy, length, from);
      if (!service->Stopping) DeliverToExchanges(service, destination, port, copy, length);
      FreePool(copy);
    }
  }
  // An aborted token means the receive was cancelled, so no new one is queued. After any other
  // error receiving goes on.
  if (service->RxToken.Status != EFI_ABORTED) QueueReceive(service);
}

}  // namespace

// Size counts the bytes from the Dhcp4 member on, without the two fields before it. Length stays
// zero for the caller to set.
EFI_DHCP4_PACKET *NewPacket(UINT32 Size) {
  auto *packet = static_cast<EFI_DHCP4_PACKET *>(AllocateZeroPool(offsetof(EFI_DHCP4_PACKET, Dhcp4) + Size));
  if (packet) packet->Size = Size;
  return packet;
}

EFI_DHCP4_PACKET *CopyPacket(const EFI_DHCP4_PACKET *Packet) {
  // The larger value is used so that the copy below fits even if Length exceeds Size.
  UINT32 size = Packet->Size > Packet->Length ? Packet->Size : Packet->Length;
  EFI_DHCP4_PACKET *copy = NewPacket(size);
  if (!copy) return nullptr;
  CopyMem(&copy->Dhcp4, &Packet->Dhcp4, Packet->Length);
  copy->Length = Packet->Length;
  return copy;
}

// Builds the IP and UDP headers around the payload and hands the frame to MNP without waiting. The
// payload is copied, so the caller may free it on return.
EFI_STATUS SendDatagram(Dhcp4Service *Service, const EFI_IPv4_ADDRESS &Source, const EFI_IPv4_ADDRESS &Destination,
                        const EFI_MAC_ADDRESS *DestinationMac, UINT16 SourcePort, UINT16 DestinationPort,
                        const VOID *Payload, UINT32 Length) {
  UINT32 total = kIpHeader + kUdpHeader + Length;
  if (total > Service->MaxMessage + kIpHeader + kUdpHeader) return EFI_BAD_BUFFER_SIZE;
  auto *record = static_cast<TxRecord *>(AllocateZeroPool(sizeof(TxRecord) + total));
  if (!record) return EFI_OUT_OF_RESOURCES;
  UINT8 *ip = record->Packet;
  // Version 4 with a header of 5 words, which is the 20 bytes of kIpHeader.
  ip[0] = 0x45;
  WriteBigEndian16(ip + 2, static_cast<UINT16>(total));
  WriteBigEndian16(ip + 4, Identification(Service));
  ip[8] = 64;
  ip[9] = kUdpProtocol;
  CopyMem(ip + 12, Source.Addr, 4);
  CopyMem(ip + 16, Destination.Addr, 4);
  // The checksum covers the whole header with its own field still zero, so it comes after the
  // other fields.
  WriteBigEndian16(ip + 10, internet::ChecksumFinish(internet::ChecksumAdd(0, ip, kIpHeader)));
  UINT8 *udp = ip + kIpHeader;
  WriteBigEndian16(udp, SourcePort);
  WriteBigEndian16(udp + 2, DestinationPort);
  WriteBigEndian16(udp + 4, static_cast<UINT16>(kUdpHeader + Length));
  CopyMem(udp + kUdpHeader, Payload, Length);
  UINT32 sum = internet::PseudoHeaderSum(Source.Addr, Destination.Addr, kUdpProtocol, kUdpHeader + Length);
  UINT16 checksum = internet::ChecksumFinish(internet::ChecksumAdd(sum, udp, kUdpHeader + Length));
  // In UDP a zero field means that no checksum was made, so a computed zero is sent as 0xFFFF.
  WriteBigEndian16(udp + 6, checksum ? checksum : 0xFFFF);

  if (DestinationMac)
    CopyMem(&record->Destination, DestinationMac, sizeof(EFI_MAC_ADDRESS));
  else
    SetMem(record->Destination.Addr, Service->HwLength, 0xFF);
  // The header length stays zero, which makes MNP build the media header from this address and the
  // protocol type.
  record->TxData.DestinationAddress = &record->Destination;
  record->TxData.ProtocolType = kIpv4EtherType;
  record->TxData.DataLength = total;
  record->TxData.FragmentCount = 1;
  record->TxData.FragmentTable[0] = {total, record->Packet};
  record->Token.Packet.TxData = &record->TxData;
  EFI_STATUS status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TransmitDone, record, &record->Token.Event);
  if (EFI_ERROR(status)) {
    FreePool(record);
    return status;
  }
  status = Service->Mnp->Transmit(Service->Mnp, &record->Token);
  // A refused token is never signalled, so TransmitDone will not free the record.
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(record->Token.Event);
    FreePool(record);
  }
  return status;
}

// The results are written only when every check has passed. Payload points into Packet and shares
// its lifetime.
BOOLEAN ReadDatagram(const UINT8 *Packet, UINT32 Length, EFI_IPv4_ADDRESS *Destination, UINT16 *DestinationPort,
                     const UINT8 **Payload, UINT32 *PayloadLength) {
  if (Length < kIpHeader || (Packet[0] >> 4) != 4) return FALSE;
  // The low four bits count 32-bit words, so 0x46 means a header of 24 bytes.
  UINT32 header = UINT32(Packet[0] & 0x0F) * 4;
  UINT32 total = ReadBigEndian16(Packet + 2);
  // Total may be less than Length, because short frames are padded; the bytes beyond it are
  // ignored.
  if (header < kIpHeader || total < header + kUdpHeader || total > Length) return FALSE;
  // Summed together with its stored checksum, an intact header gives zero.
  if (internet::ChecksumFinish(internet::ChecksumAdd(0, Packet, header)) != 0) return FALSE;
  // Fragments are not reassembled here: DHCP replies fit one frame.
  if ((ReadBigEndian16(Packet + 6) & 0x3FFF) != 0) return FALSE;
  if (Packet[9] != kUdpProtocol) return FALSE;
  const UINT8 *udp = Packet + header;
  UINT32 udp_length = ReadBigEndian16(udp + 4);
  if (udp_length < kUdpHeader || udp_length > total - header) return FALSE;
  // Zero means that the sender left the checksum out, which IPv4 permits.
  if (ReadBigEndian16(udp + 6) != 0) {
    UINT32 sum = internet::PseudoHeaderSum(Packet + 12, Packet + 16, kUdpProtocol, udp_length);
    if (internet::ChecksumFinish(internet::ChecksumAdd(sum, udp, udp_length)) != 0) return FALSE;
  }
  CopyMem(Destination->Addr, Packet + 16, 4);
  *DestinationPort = ReadBigEndian16(udp + 2);
  *Payload = udp + kUdpHeader;
  *PayloadLength = udp_length - kUdpHeader;
  return TRUE;
}

// Keeps at most one receive pending, since there is a single token. Its event is created once and
// reused.
VOID QueueReceive(Dhcp4Service *Service) {
  if (Service->Stopping || Service->Receiving) return;
  if (!Service->RxToken.Event &&
      EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ReceiveDone, Service, &Service->RxToken.Event)))
    return;
  Service->RxToken.Status = EFI_NOT_READY;
  Service->RxToken.Packet.RxData = nullptr;
  // If MNP refuses, the flag stays false and a later call can try again.
  Service->Receiving = !EFI_ERROR(Service->Mnp->Receive(Service->Mnp, &Service->RxToken));
}

}  // namespace dhcp4
