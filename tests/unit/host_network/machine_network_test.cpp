// The machine description's network setting: parsing, and cards on a named switch.
#include <gtest/gtest.h>

#include <cstring>

#include "efi/protocol/device_path.h"
#include "host/machine.h"

namespace {

using host::MachineDescription;

// Parses under a fixed file name, which is why the expected errors below start with "m.machine:"
// and a line number.
bool Parse(const std::string &text, MachineDescription *out, std::string *error) {
  return host::ParseMachineDescription(text, "m.machine", "/base", out, error);
}

TEST(MachineNetwork, ParsesSwitchAndTapCards) {
  MachineDescription d;
  std::string error;
  // The first card gives both options and the second gives neither, so one parse covers explicit
  // values and defaults.
  ASSERT_TRUE(Parse("network switch lan mac=02:00:00:00:00:0a mtu=1400\nnetwork tap npA nptapA\n", &d, &error))
      << error;
  ASSERT_EQ(d.networks.size(), 2u);
  EXPECT_EQ(d.networks[0].kind, MachineDescription::Network::Kind::kSwitch);
  EXPECT_EQ(d.networks[0].switch_name, "lan");
  EXPECT_TRUE(d.networks[0].mac_given);
  EXPECT_EQ(d.networks[0].mac[5], 0x0A);
  EXPECT_EQ(d.networks[0].mtu, 1400u);
  EXPECT_EQ(d.networks[1].kind, MachineDescription::Network::Kind::kTap);
  EXPECT_EQ(d.networks[1].netns, "npA");
  EXPECT_EQ(d.networks[1].device, "nptapA");
  EXPECT_FALSE(d.networks[1].mac_given);
  // 1500 is the default for a card without an mtu option.
  EXPECT_EQ(d.networks[1].mtu, 1500u);
}

// One malformed line and the message it must produce. The text has no newline and the problem has
// no file and line prefix, because the test adds both.
struct BadLine {
  const char *text;
  const char *problem;
};

class MachineNetworkBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(MachineNetworkBadLine, IsRefusedWithItsLine) {
  MachineDescription d;
  std::string error;
  EXPECT_FALSE(Parse(std::string("# first\n") + GetParam().text + "\n", &d, &error));
  EXPECT_EQ(error, std::string("m.machine:2: ") + GetParam().problem);
}

// The rows go from missing arguments and an unknown kind to bad option values. 01:00:5e:00:00:01
// is well formed but has the lowest bit of its first octet set, which marks a group address that
// no card can own. An mtu of 100 lies below the lower bound of 576. Tests are named by index
// because the texts hold characters that test names do not allow.
INSTANTIATE_TEST_SUITE_P(
    Table, MachineNetworkBadLine,
    ::testing::Values(BadLine{"network", "'network' takes 'switch NAME' or 'tap NAMESPACE DEVICE'"},
                      BadLine{"network tap npA", "'network' takes 'switch NAME' or 'tap NAMESPACE DEVICE'"},
                      BadLine{"network wire x", "'network' takes 'switch NAME' or 'tap NAMESPACE DEVICE'"},
                      BadLine{"network switch lan mac=02:00:00:00:00",
                              "network mac '02:00:00:00:00' is not six hexadecimal pairs joined by ':'"},
                      BadLine{"network switch lan mac=01:00:5e:00:00:01",
                              "network mac '01:00:5e:00:00:01' is a multicast address"},
                      BadLine{"network switch lan mtu=100", "network mtu '100' is not a number from 576 to 9000"},
                      BadLine{"network switch lan speed=10",
                              "network option 'speed=10' is neither mac=ADDRESS nor mtu=N"}),
    [](const ::testing::TestParamInfo<BadLine> &info) { return "Case" + std::to_string(info.index); });

TEST(MachineNetwork, MissingNamespaceStopsTheMachine) {
  MachineDescription d;
  std::string error;
  // Parsing succeeds although the namespace does not exist, since the name is looked up when the
  // machine is assembled.
  ASSERT_TRUE(Parse("network tap no-such-namespace-here nptap0\n", &d, &error));
  host::MachineOptions options;
  EXPECT_EQ(host::Machine::Assemble(d, options, &error), nullptr);
  // Searching backwards from position 0 makes this a prefix test, which leaves the reason after
  // the colon open. The prefix shows that the description still knows the source line after
  // parsing.
  EXPECT_EQ(error.rfind("m.machine:1: network namespace no-such-namespace-here: ", 0), 0u) << error;
}

TEST(MachineNetwork, CardsOnOneSwitchReachEachOtherAndATestPeer) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(Parse("network switch lan mac=02:00:00:00:00:0a\nnetwork switch lan\n", &d, &error));
  host::MachineOptions options;
  auto machine = host::Machine::Assemble(d, options, &error);
  ASSERT_NE(machine, nullptr) << error;
  // Both cards name the same switch, so one lookup reaches the switch they share. A name absent
  // from the description gives null.
  std::shared_ptr<host::VirtualSwitch> lan = machine->NetworkSwitch("lan");
  ASSERT_NE(lan, nullptr);
  EXPECT_EQ(machine->NetworkSwitch("wan"), nullptr);
  // The peer takes a further port, which lets the test see traffic without being a card of the
  // machine.
  auto peer = lan->Connect();

  EFI_BOOT_SERVICES *bs = machine->core().BootServices();
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // The call allocates the handle array, and the caller has to free it once the loop has used the
  // handles.
  ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiSimpleNetworkProtocolGuid), nullptr,
                                   &count, &handles),
            EFI_SUCCESS);
  // The count must be exact before the loop fills the two-element array.
  ASSERT_EQ(count, 2u);
  EFI_SIMPLE_NETWORK_PROTOCOL *cards[2];
  for (UINTN i = 0; i < 2; ++i) {
    ASSERT_EQ(bs->HandleProtocol(handles[i], const_cast<EFI_GUID *>(&gEfiSimpleNetworkProtocolGuid),
                                 reinterpret_cast<VOID **>(&cards[i])),
              EFI_SUCCESS);
    VOID *path = nullptr;
    ASSERT_EQ(bs->HandleProtocol(handles[i], const_cast<EFI_GUID *>(&gEfiDevicePathProtocolGuid), &path),
              EFI_SUCCESS);
    // The ACPI node takes 12 bytes, and byte 5 of the PCI node is the device number. The check
    // also ties handle order to description order, so cards[0] is the card with the given address.
    EXPECT_EQ(static_cast<uint8_t *>(path)[12 + 5], 2 + i);  // Pci(0x2,0x0), then Pci(0x3,0x0)
    ASSERT_EQ(cards[i]->Start(cards[i]), EFI_SUCCESS);
    ASSERT_EQ(cards[i]->Initialize(cards[i], 0, 0), EFI_SUCCESS);
    // Without the broadcast filter the second card would drop the frame sent below.
    ASSERT_EQ(cards[i]->ReceiveFilters(cards[i], EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST, 0, FALSE, 0, nullptr),
              EFI_SUCCESS);
  }
  bs->FreePool(handles);
  const uint8_t first[6] = {0x02, 0, 0, 0, 0, 0x0A};
  EXPECT_EQ(std::memcmp(cards[0]->Mode->CurrentAddress.Addr, first, 6), 0);

  // A header size of 0 in Transmit means the buffer already holds the Ethernet header. Its 60
  // bytes are the 14-byte header and the 46-byte minimum payload.
  uint8_t frame[60] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(cards[0]->Transmit(cards[0], 0, sizeof frame, frame, nullptr, nullptr, nullptr), EFI_SUCCESS);
  uint8_t got[1514];
  UINTN size = sizeof got;
  // Receive follows Transmit with no wait in between, so the switch has to deliver the frame
  // before Transmit returns.
  EXPECT_EQ(cards[1]->Receive(cards[1], nullptr, &size, got, nullptr, nullptr, nullptr), EFI_SUCCESS);
  std::vector<uint8_t> at_peer;
  EXPECT_TRUE(peer->Receive(&at_peer));
  EXPECT_EQ(at_peer.size(), 60u);
}

}  // namespace
