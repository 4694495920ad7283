// Frames from the wire, read by Managed Network's poll and sorted to its children: the
// Ethernet header and VLAN tag are outside input. Every frame a child gets must lie
// inside its copy and describe itself consistently.
#include <cstdint>
#include <cstring>

#include "../network_events.h"
#include "base/memory.h"
#include "base/pool.h"
#include "managed_network.h"

namespace {

constexpr UINT8 kStation[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
// The low bit of the first byte is set, which marks a group address rather than a single station.
constexpr UINT8 kGroup[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};

// The driver sees only Snp; CardReceive gets back from it to the surrounding Card, so Snp has to
// stay embedded here. Held points into the fuzzer's input and owns nothing.
struct Card {
  EFI_SIMPLE_NETWORK_PROTOCOL Snp;
  EFI_SIMPLE_NETWORK_MODE Mode;
  netfuzz::Records *Frames;
  const uint8_t *Held;  // a frame refused as too large stays on the card
  size_t HeldLength;
  bool Holding;
};

// Reports no finished transmit buffer, as nothing is sent here.
EFI_STATUS EFIAPI CardGetStatus(EFI_SIMPLE_NETWORK_PROTOCOL *, UINT32 *, VOID **TxBuf) {
  if (TxBuf) *TxBuf = nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CardReceive(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN *, UINTN *BufferSize, VOID *Buffer,
                              EFI_MAC_ADDRESS *, EFI_MAC_ADDRESS *, UINT16 *) {
  auto *card = ContainerOf(This, &Card::Snp);
  // A held frame is offered again before a new record is taken; with neither, the card reports
  // that nothing has arrived.
  if (!card->Holding && !card->Frames->Next(&card->Held, &card->HeldLength)) return EFI_NOT_READY;
  card->Holding = true;
  // Holding stays true on this path. With a 1518-byte buffer, a 2000-byte record returns 2000 in
  // BufferSize and the next call meets the same frame.
  if (card->HeldLength > *BufferSize) {
    *BufferSize = card->HeldLength;
    return EFI_BUFFER_TOO_SMALL;
  }
  card->Holding = false;
  std::memcpy(Buffer, card->Held, card->HeldLength);
  *BufferSize = card->HeldLength;
  return EFI_SUCCESS;
}

// A receive token's completion: the frame is checked, then given back or kept (kept
// ones stay on the device's delivered list until it stops).
VOID EFIAPI Received(EFI_EVENT, VOID *Context) {
  auto *token = static_cast<EFI_MANAGED_NETWORK_COMPLETION_TOKEN *>(Context);
  EFI_MANAGED_NETWORK_RECEIVE_DATA *data = token->Packet.RxData;
  if (token->Status != EFI_SUCCESS || !data) __builtin_trap();
  auto *frame = static_cast<const UINT8 *>(data->MediaHeader);
  // The header and data lengths must add up to the packet length, and an Ethernet header alone
  // takes 14 bytes.
  if (data->HeaderLength + data->DataLength != data->PacketLength || data->PacketLength < 14) __builtin_trap();
  if (static_cast<const UINT8 *>(data->PacketData) != frame + data->HeaderLength) __builtin_trap();
  netfuzz::ReadAll(frame, data->PacketLength);
  // Odd data lengths are recycled at once, while the driver is still delivering; even ones are
  // kept for the teardown. Signalling comes last because the frame may be gone when it returns.
  if (data->DataLength & 1) gBS->SignalEvent(data->RecycleEvent);
}

struct Child {
  EFI_MANAGED_NETWORK_CONFIG_DATA Config;
  UINT8 Service;
  bool Joined;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace mnp;
  if (size < 1) return 0;
  netfuzz::InstallBootServices();
  netfuzz::Records frames(data + 1, size - 1);
  Card card{};
  card.Frames = &frames;
  card.Snp.GetStatus = CardGetStatus;
  card.Snp.Receive = CardReceive;
  card.Snp.Mode = &card.Mode;
  card.Mode.State = EfiSimpleNetworkInitialized;
  card.Mode.HwAddressSize = 6;
  card.Mode.MediaHeaderSize = 14;
  card.Mode.MaxPacketSize = 1500;
  std::memcpy(card.Mode.CurrentAddress.Addr, kStation, 6);

  auto *device = AllocateZeroPoolOf<MnpDevice>();
  device->Signature = kDeviceSignature;
  device->Snp = &card.Snp;
  // Room for the header, a 4-byte VLAN tag and the payload: 14 + 4 + 1500 = 1518 bytes.
  device->RxBufferSize = card.Mode.MediaHeaderSize + 4 + card.Mode.MaxPacketSize;
  device->RxBuffer = static_cast<UINT8 *>(AllocatePool(device->RxBufferSize));
  // The untagged network, and two VLANs.
  const UINT16 vlans[] = {0, 5, kMaxVlanId};
  MnpService *services[3];
  for (int i = 0; i < 3; ++i) {
    services[i] = AllocateZeroPoolOf<MnpService>();
    services[i]->Signature = kServiceSignature;
    services[i]->Device = device;
    services[i]->Tagged = vlans[i] != 0;
    services[i]->VlanId = vlans[i];
    InsertTailList(&device->Services, &services[i]->Link);
  }
  // The first byte picks how promiscuous the second child is and whether it joined.
  const UINT8 mode = data[0];
  // The second child takes its queue timeout from the low four bits, multicast from 0x10,
  // promiscuous from 0x20 and group membership from 0x40. A first byte of 0x53 gives timeout 3,
  // multicast on, promiscuous off, joined. The number after each configuration is an index into
  // services.
  const Child children[] = {
      {{0, 0, 0x0800, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE}, 0, false},
      {{UINT32(mode & 0x0F), 0, 0, TRUE, BOOLEAN((mode & 0x10) != 0), TRUE, BOOLEAN((mode & 0x20) != 0), FALSE, FALSE, FALSE}, 0,
       (mode & 0x40) != 0},
      {{0, 0, 0x0806, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE}, 1, false},
      {{0, 0, 0, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE}, 2, true},
  };
  for (const Child &child : children) {
    auto *instance = AllocateZeroPoolOf<MnpInstance>();
    instance->Signature = kInstanceSignature;
    instance->Service = services[child.Service];
    instance->Configured = TRUE;
    instance->Config = child.Config;
    if (child.Joined) {
      auto *group = AllocateZeroPoolOf<GroupEntry>();
      std::memcpy(group->Address.Addr, kGroup, 6);
      InsertTailList(&instance->Groups, &group->Link);
    }
    InsertTailList(&services[child.Service]->Instances, &instance->Link);
  }

  // Each poll reads up to a card's worth of frames; every child then gets a fresh token.
  constexpr int kTokens = 2;
  // Four children, 16 polls and two tokens each make at most 128. The 4 and 16 must follow the
  // children table and the poll loop. Events and token entries keep pointers to these elements, so
  // the array must not move.
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN tokens[4 * 16 * kTokens] = {};
  size_t used = 0;
  for (int poll = 0; poll < 16; ++poll) {
    for (MnpService *service : services)
      for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&service->Instances))
        for (int t = 0; t < kTokens; ++t) {
          EFI_MANAGED_NETWORK_COMPLETION_TOKEN *token = &tokens[used++];
          gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Received, token, &token->Event);
          auto *entry = AllocateZeroPoolOf<TokenEntry>();
          entry->Token = token;
          InsertTailList(&instance.RxTokens, &entry->Link);
        }
    // Time moves before the poll, so receive timeouts can expire between polls.
    device->Clock += kPollPeriod;
    PollDevice(device);
    // Looks ahead to stop once the input is used up. The record taken here is marked as held,
    // otherwise CardReceive would skip it and fetch the next one.
    if (!card.Holding && !frames.Next(&card.Held, &card.HeldLength)) break;
    card.Holding = true;
  }

  // Frames the children kept are released while the device is still whole.
  for (RxWrap &wrap : ListView<RxWrap, &RxWrap::Link>(&device->Delivered)) FreeRxWrap(&wrap);
  for (MnpService *service : services) {
    for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&service->Instances)) {
      // Only the list entries left by unused tokens are freed; the tokens themselves live in the
      // array above.
      for (TokenEntry &entry : ListView<TokenEntry, &TokenEntry::Link>(&instance.RxTokens)) FreePool(&entry);
      for (RxWrap &wrap : ListView<RxWrap, &RxWrap::Link>(&instance.RxQueue)) FreePool(&wrap);
      for (GroupEntry &group : ListView<GroupEntry, &GroupEntry::Link>(&instance.Groups)) FreePool(&group);
      FreePool(&instance);
    }
    FreePool(service);
  }
  // Covers each event created, whether or not its token was completed, and waits until no list
  // entry refers to a token.
  for (size_t i = 0; i < used; ++i) gBS->CloseEvent(tokens[i].Event);
  FreePool(device->RxBuffer);
  FreePool(device);
  efitest::BootServicesFake::Remove();
  return 0;
}
