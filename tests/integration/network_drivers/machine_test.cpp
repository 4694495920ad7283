// A machine description with a card on a named switch and the three drivers: the
// machine loads them, connects them to the card, and a test peer on the switch is heard.
#include <gtest/gtest.h>

#include <cstring>

#include "efi/protocol/arp.h"
#include "efi/protocol/vlan_config.h"
#include "frames.h"
#include "host/machine.h"

namespace nettest {
namespace {

// Takes the whole path from text to running machine: parse, assemble, locate the card by a
// driver's protocol, then exchange real frames. The parse and assemble steps write to the same
// error string, so whichever fails supplies the message.
TEST(NetworkMachine, DescribedDriversBindToTheDescribedCard) {
  std::string text = std::string("network switch lan mac=02:00:00:00:00:10\n") + "driver " DEFERRED_CALLS_IMAGE "\n" +
                     "driver " MANAGED_NETWORK_IMAGE "\n" + "driver " ARP_IMAGE "\n";
  host::MachineDescription description;
  std::string error;
  ASSERT_TRUE(host::ParseMachineDescription(text, "net.machine", "/", &description, &error)) << error;
  auto machine = host::Machine::Assemble(description, host::MachineOptions{}, &error);
  ASSERT_NE(machine, nullptr) << error;
  EFI_BOOT_SERVICES *bs = machine->core().BootServices();

  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiArpServiceBindingProtocolGuid), nullptr,
                                   &count, &handles),
            EFI_SUCCESS);
  // The ARP service binding is present only where the ARP driver has bound, so exactly one handle
  // means one card was bound. That handle stands for the card from here on.
  ASSERT_EQ(count, 1u);
  EFI_HANDLE card = handles[0];
  // LocateHandleBuffer allocates the array for the caller, so the handle is copied out before the
  // array is freed.
  bs->FreePool(handles);
  VOID *interface = nullptr;
  EXPECT_EQ(bs->HandleProtocol(card, const_cast<EFI_GUID *>(&gEfiSimpleNetworkProtocolGuid), &interface), EFI_SUCCESS);
  EXPECT_EQ(bs->HandleProtocol(card, const_cast<EFI_GUID *>(&gEfiVlanConfigProtocolGuid), &interface), EFI_SUCCESS);

  // An ARP child answers a peer on the switch.
  EFI_SERVICE_BINDING_PROTOCOL *binding = nullptr;
  ASSERT_EQ(bs->HandleProtocol(card, const_cast<EFI_GUID *>(&gEfiArpServiceBindingProtocolGuid),
                               reinterpret_cast<VOID **>(&binding)),
            EFI_SUCCESS);
  EFI_HANDLE child = nullptr;
  ASSERT_EQ(binding->CreateChild(binding, &child), EFI_SUCCESS);
  EFI_ARP_PROTOCOL *arp = nullptr;
  ASSERT_EQ(bs->HandleProtocol(child, const_cast<EFI_GUID *>(&gEfiArpProtocolGuid), reinterpret_cast<VOID **>(&arp)),
            EFI_SUCCESS);
  uint8_t station[4] = {203, 0, 113, 10};
  EFI_ARP_CONFIG_DATA config{};
  config.SwAddressType = 0x0800;
  config.SwAddressLength = 4;
  config.StationAddress = station;
  ASSERT_EQ(arp->Configure(arp, &config), EFI_SUCCESS);
  auto peer = machine->NetworkSwitch("lan")->Connect();
  const Mac peer_mac = {0x02, 0, 0, 0, 0, 0x20};
  std::vector<uint8_t> ask =
      EthernetFrame(kBroadcast, peer_mac, 0x0806, ArpPacket(1, peer_mac, {203, 0, 113, 1}, {}, {203, 0, 113, 10}));
  ASSERT_TRUE(peer->Send(ask.data(), ask.size()));
  // The clock counts in 100 ns units, so this is five steps of 10 ms. The drivers get no time to
  // see the request unless the clock moves.
  for (int i = 0; i < 5; ++i) machine->core().AdvanceClock(100000);
  std::vector<uint8_t> frame;
  ASSERT_TRUE(peer->Receive(&frame));
  auto reply = ParseArpFrame(frame);
  ASSERT_TRUE(reply);
  // Operation 2 is a reply, and its sender MAC must be the one written in the description text.
  EXPECT_EQ(reply->operation, 2);
  EXPECT_EQ(reply->sender_mac, (Mac{0x02, 0, 0, 0, 0, 0x10}));
  EXPECT_EQ(binding->DestroyChild(binding, child), EFI_SUCCESS);
}

}  // namespace
}  // namespace nettest
