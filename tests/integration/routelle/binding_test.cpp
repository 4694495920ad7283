// The driver binding, the service binding and the configuration members.
#include <cstring>

#include "efi/protocol/driver_binding.h"
#include "routelle_machine.h"

namespace nettest {
namespace {

// Each test starts with the machine booted and Routelle bound to the card, and creates its own
// IPv4 children from there.
class BindingTest : public RoutelleMachine {
 protected:
  void SetUp() override {
    RoutelleMachine::SetUp();
    BootRoutelle();
  }
};

TEST_F(BindingTest, TheCardGetsTheServiceBindingAndChildrenComeAndGo) {
  ASSERT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiIp4ServiceBindingProtocolGuid), nullptr);
  EFI_HANDLE child = nullptr;
  EFI_IP4_PROTOCOL *ip4 = Ip4Child(&child);
  ASSERT_NE(ip4, nullptr);
  EFI_IP4_MODE_DATA mode{};
  ASSERT_EQ(ip4->GetModeData(ip4, &mode, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(mode.IsStarted);
  EXPECT_EQ(mode.MaxPacketSize, 1480u);  // 1500 less the base header
  EXPECT_EQ(mode.IcmpTypeCount, 23u);
  EXPECT_EQ(DestroyChild(card(), gEfiIp4ServiceBindingProtocolGuid, child), EFI_SUCCESS);
  // Destroying the child must also take its protocol off the handle.
  EXPECT_EQ(Protocol<EFI_IP4_PROTOCOL>(child, gEfiIp4ProtocolGuid), nullptr);
  // The card itself carries no IPv4 protocol.
  EXPECT_EQ(DestroyChild(card(), gEfiIp4ServiceBindingProtocolGuid, card()), EFI_UNSUPPORTED);
}

TEST_F(BindingTest, StartingAgainOnAStartedCardIsRefused) {
  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  // The test looks through all driver bindings and calls Start() directly, so it sees the driver's
  // own answer and not one summed up by ConnectController().
  ASSERT_EQ(bs()->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiDriverBindingProtocolGuid), nullptr,
                                     &count, &handles),
            EFI_SUCCESS);
  int refused = 0;
  for (UINTN i = 0; i < count; ++i) {
    auto *binding = Protocol<EFI_DRIVER_BINDING_PROTOCOL>(handles[i], gEfiDriverBindingProtocolGuid);
    // The driver under test is recognised by its binding version. The final check that exactly one
    // was refused fails if no binding, or more than one, has this version.
    if (binding->Version != 0x0A) continue;
    EXPECT_EQ(binding->Start(binding, card(), nullptr), EFI_ALREADY_STARTED);
    ++refused;
  }
  bs()->FreePool(handles);
  EXPECT_EQ(refused, 1);
}

struct StationCase {
  const char *name;
  Ip ip;
  Ip mask;
  EFI_STATUS expected;
};

TEST_F(BindingTest, StationAddressesAreChecked) {
  const StationCase cases[] = {
      {"network address", {192, 168, 1, 0}, {255, 255, 255, 0}, EFI_INVALID_PARAMETER},
      {"subnet broadcast", {192, 168, 1, 255}, {255, 255, 255, 0}, EFI_INVALID_PARAMETER},
      {"no address, no mask", {0, 0, 0, 0}, {0, 0, 0, 0}, EFI_SUCCESS},
      {"address under a zero mask", {10, 0, 0, 1}, {0, 0, 0, 0}, EFI_INVALID_PARAMETER},
      {"mask with a hole", {10, 0, 0, 1}, {255, 0, 255, 0}, EFI_INVALID_PARAMETER},
      {"class D", {224, 0, 0, 5}, {255, 255, 255, 0}, EFI_INVALID_PARAMETER},
      {"class E", {240, 0, 0, 5}, {255, 255, 255, 0}, EFI_INVALID_PARAMETER},
      {"host under /32", {10, 0, 0, 1}, {255, 255, 255, 255}, EFI_INVALID_PARAMETER},
      {"host under /31", {10, 0, 0, 1}, {255, 255, 255, 254}, EFI_SUCCESS},
      {"plain host", {198, 51, 100, 2}, {255, 255, 255, 0}, EFI_SUCCESS},
  };
  for (const StationCase &c : cases) {
    EFI_HANDLE child = nullptr;
    EFI_IP4_PROTOCOL *ip4 = Ip4Child(&child);
    ASSERT_NE(ip4, nullptr);
    EFI_IP4_CONFIG_DATA config = StationConfig(c.ip, c.mask);
    EXPECT_EQ(ip4->Configure(ip4, &config), c.expected) << c.name;
    EXPECT_EQ(DestroyChild(card(), gEfiIp4ServiceBindingProtocolGuid, child), EFI_SUCCESS) << c.name;
  }
}

TEST_F(BindingTest, AConfiguredChildReportsItsAddressAndConnectedRoute) {
  EFI_IP4_PROTOCOL *ip4 = ConfiguredChild();
  ASSERT_NE(ip4, nullptr);
  EFI_IP4_MODE_DATA mode{};
  ASSERT_EQ(ip4->GetModeData(ip4, &mode, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(mode.IsStarted);
  EXPECT_TRUE(mode.IsConfigured);
  EXPECT_EQ(std::memcmp(mode.ConfigData.StationAddress.Addr, kOurIp.data(), 4), 0);
  ASSERT_EQ(mode.RouteCount, 1u);
  // The connected route is the station address masked with /24, which gives 198.51.100.0. Its
  // all-zero gateway marks the subnet as directly reachable.
  const uint8_t network[4] = {198, 51, 100, 0};
  EXPECT_EQ(std::memcmp(mode.RouteTable[0].SubnetAddress.Addr, network, 4), 0);
  EXPECT_EQ(std::memcmp(mode.RouteTable[0].SubnetMask.Addr, kMask24.data(), 4), 0);
  const uint8_t none[4] = {};
  EXPECT_EQ(std::memcmp(mode.RouteTable[0].GatewayAddress.Addr, none, 4), 0);

  // Another station address needs a reset first; other fields may change.
  EFI_IP4_CONFIG_DATA other = StationConfig({198, 51, 100, 3}, kMask24);
  // The address differs from the configured one only in its last byte, and that is enough for
  // refusal while the child is configured. The same data is accepted at the end of the test, once
  // the child has been reset.
  EXPECT_EQ(ip4->Configure(ip4, &other), EFI_ALREADY_STARTED);
  EFI_IP4_CONFIG_DATA same = StationConfig(kOurIp, kMask24, 6);
  EXPECT_EQ(ip4->Configure(ip4, &same), EFI_SUCCESS);
  // Null configuration data resets the child. It stops being started but still exists and can be
  // configured again.
  EXPECT_EQ(ip4->Configure(ip4, nullptr), EFI_SUCCESS);
  ASSERT_EQ(ip4->GetModeData(ip4, &mode, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(mode.IsStarted);
  EXPECT_EQ(ip4->Configure(ip4, &other), EFI_SUCCESS);
}

TEST_F(BindingTest, RoutesAreAddedOnceAndGatewaysMustBeOnTheSubnet) {
  EFI_IP4_PROTOCOL *ip4 = ConfiguredChild();
  ASSERT_NE(ip4, nullptr);
  EFI_IPv4_ADDRESS subnet = {{203, 0, 113, 0}}, mask = {{255, 255, 255, 0}};
  EFI_IPv4_ADDRESS gateway = {{198, 51, 100, 1}}, outside = {{192, 0, 2, 1}}, broadcast = {{198, 51, 100, 255}};
  EFI_IPv4_ADDRESS holey = {{255, 0, 255, 0}};
  EXPECT_EQ(ip4->Routes(ip4, FALSE, &subnet, &mask, &gateway), EFI_SUCCESS);
  // Adding the same subnet, mask and gateway again is refused and does not create a second entry.
  // This is why one removal at the end succeeds and the next finds nothing.
  EXPECT_EQ(ip4->Routes(ip4, FALSE, &subnet, &mask, &gateway), EFI_ACCESS_DENIED);
  EXPECT_EQ(ip4->Routes(ip4, FALSE, &subnet, &mask, &outside), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ip4->Routes(ip4, FALSE, &subnet, &mask, &broadcast), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ip4->Routes(ip4, FALSE, &subnet, &holey, &gateway), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ip4->Routes(ip4, FALSE, &subnet, &mask, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ip4->Routes(ip4, TRUE, &subnet, &mask, &gateway), EFI_SUCCESS);
  EXPECT_EQ(ip4->Routes(ip4, TRUE, &subnet, &mask, &gateway), EFI_NOT_FOUND);
}

TEST_F(BindingTest, MembersOfAnUnconfiguredChildAnswerNotStarted) {
  EFI_IP4_PROTOCOL *ip4 = Ip4Child();
  ASSERT_NE(ip4, nullptr);
  EFI_IPv4_ADDRESS group = {{224, 0, 0, 9}}, any = {};
  CountedEvent done(bs());
  // The token has an event but no packet. Transmit() must still answer EFI_NOT_STARTED, so the
  // child's state is checked before the packet.
  EFI_IP4_COMPLETION_TOKEN token{};
  token.Event = done.get();
  EXPECT_EQ(ip4->Groups(ip4, TRUE, &group), EFI_NOT_STARTED);
  EXPECT_EQ(ip4->Routes(ip4, FALSE, &any, &any, &any), EFI_NOT_STARTED);
  EXPECT_EQ(ip4->Transmit(ip4, &token), EFI_NOT_STARTED);
  EXPECT_EQ(ip4->Receive(ip4, &token), EFI_NOT_STARTED);
  EXPECT_EQ(ip4->Cancel(ip4, nullptr), EFI_NOT_STARTED);
  EXPECT_EQ(ip4->Poll(ip4), EFI_NOT_STARTED);
  // A null protocol pointer is a parameter error, checked before any state could be read through
  // it.
  EXPECT_EQ(ip4->Configure(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(BindingTest, CancelFindsOnlyTokensItHolds) {
  EFI_IP4_PROTOCOL *ip4 = ConfiguredChild();
  ASSERT_NE(ip4, nullptr);
  // Cancelling everything succeeds even when nothing is queued, whereas naming a token that is not
  // queued gives EFI_NOT_FOUND.
  EXPECT_EQ(ip4->Cancel(ip4, nullptr), EFI_SUCCESS);
  ReceiveSlot slot(bs(), ip4);
  EXPECT_EQ(ip4->Cancel(ip4, &slot.token), EFI_NOT_FOUND);
  ASSERT_EQ(ip4->Receive(ip4, &slot.token), EFI_SUCCESS);
  // A token that is already queued cannot be queued a second time, so its event can only be
  // signalled once for it.
  EXPECT_EQ(ip4->Receive(ip4, &slot.token), EFI_ACCESS_DENIED);
  EXPECT_EQ(ip4->Cancel(ip4, &slot.token), EFI_SUCCESS);
  // The machine must run before the count is read, so that the event's notification can be
  // delivered. An aborted token carries no data, so there is nothing to recycle.
  Run(10);
  EXPECT_EQ(slot.done.count(), 1);
  EXPECT_EQ(slot.token.Status, EFI_ABORTED);
  EXPECT_EQ(slot.token.Packet.RxData, nullptr);
}

TEST_F(BindingTest, DisconnectingTheCardTakesTheServiceAndItsChildren) {
  EFI_HANDLE child = nullptr;
  // Only the handle is kept. The protocol pointer would be left dangling by the disconnect, while
  // the handle can still be asked whether the protocol is there.
  ASSERT_NE(ConfiguredChild(17, &child), nullptr);
  ASSERT_EQ(bs()->DisconnectController(card(), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiIp4ServiceBindingProtocolGuid), nullptr);
  EXPECT_EQ(Protocol<EFI_IP4_PROTOCOL>(child, gEfiIp4ProtocolGuid), nullptr);
  // Connecting again shows that the driver released everything it held on the card, since
  // leftovers could keep it from starting a second time.
  ASSERT_EQ(bs()->ConnectController(card(), nullptr, nullptr, TRUE), EFI_SUCCESS);
  EXPECT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiIp4ServiceBindingProtocolGuid), nullptr);
}

}  // namespace
}  // namespace nettest
