// ProbeNetworkMedia on the stand-in network card: fresh reports, stale reports that
// need the card cycled, and cycles that fail half way.
#include <cstring>
#include <string>
#include <vector>

#include "efi/protocol/device_path.h"
#include "host/simple_network_standin.h"
#include "hosted_tables.h"
#include "support/network_services.h"

namespace {

using host::SimpleNetworkStandin;
using Member = SimpleNetworkStandin::Member;
using Calls = std::vector<std::string>;

// BringUp sets this mask and ExpectFiltersRestored compares against it, so both must use the same
// constant.
constexpr UINT32 kFilters = EFI_SIMPLE_NETWORK_RECEIVE_UNICAST | EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST |
                            EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST;

class NetworkMediaTest : public HostedTablesTest {
 protected:
  // Has to run before any other helper. snp_ is borrowed from card_ and is valid only as long as
  // that card exists.
  void MakeCard(const host::SimpleNetworkOptions &options) {
    card_ = std::make_unique<SimpleNetworkStandin>(core_, options);
    ASSERT_EQ(card_->status(), EFI_SUCCESS);
    snp_ = card_->protocol();
  }
  // Brings the card up as a network driver would, with two multicast addresses.
  void BringUp() {
    // The protocol's states go from stopped to started to initialized, and receive filters can be
    // set only in the last, so these calls cannot be reordered.
    ASSERT_EQ(snp_->Start(snp_), EFI_SUCCESS);
    ASSERT_EQ(snp_->Initialize(snp_, 0, 0), EFI_SUCCESS);
    EFI_MAC_ADDRESS groups[2] = {};
    const uint8_t first[] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const uint8_t second[] = {0x33, 0x33, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(groups[0].Addr, first, 6);
    // The two groups differ in their first byte, 0x01 and 0x33, which lets ExpectFiltersRestored
    // check the order of the list as well as its length.
    std::memcpy(groups[1].Addr, second, 6);
    ASSERT_EQ(snp_->ReceiveFilters(snp_, kFilters, 0, FALSE, 2, groups), EFI_SUCCESS);
  }
  // A stale report: the card came up without a cable, which is now plugged in.
  void MakeStaleCard() {
    // With the refresh on status turned off, GetStatus leaves MediaPresent alone. The cable must
    // go in after BringUp, or the card would come up with a correct report.
    MakeCard({.cable = false, .refresh_media_on_status = false});
    BringUp();
    card_->SetCable(true);
  }
  // The card's log runs from its creation, so the index saved by Probe cuts off the bring-up
  // calls. Only meaningful after Probe.
  Calls CallsSinceProbe() { return Calls(card_->calls().begin() + calls_before_, card_->calls().end()); }
  EFI_STATUS Probe(BOOLEAN *present) {
    calls_before_ = card_->calls().size();
    return ProbeNetworkMedia(card_->handle(), present);
  }
  void ExpectFiltersRestored() {
    const EFI_SIMPLE_NETWORK_MODE &mode = card_->mode();
    EXPECT_EQ(mode.State, EfiSimpleNetworkInitialized);
    EXPECT_EQ(mode.ReceiveFilterSetting, kFilters);
    // The count is asserted first because the entries below mean nothing if the list is shorter.
    ASSERT_EQ(mode.MCastFilterCount, 2u);
    EXPECT_EQ(mode.MCastFilter[0].Addr[0], 0x01);
    EXPECT_EQ(mode.MCastFilter[1].Addr[0], 0x33);
  }

  std::unique_ptr<SimpleNetworkStandin> card_;
  EFI_SIMPLE_NETWORK_PROTOCOL *snp_ = nullptr;
  size_t calls_before_ = 0;
};

// A report of media present is taken at its word, so one GetStatus is the whole exchange.
TEST_F(NetworkMediaTest, AFreshReportNeedsNoCycle) {
  MakeCard({});
  BringUp();
  BOOLEAN present = FALSE;
  EXPECT_EQ(Probe(&present), EFI_SUCCESS);
  EXPECT_TRUE(present);
  EXPECT_EQ(CallsSinceProbe(), Calls{"GetStatus"});
}

// A report of no media may be stale, and the probe cannot tell, so even a true one costs a cycle.
// Starting present at TRUE shows that FALSE was really written.
TEST_F(NetworkMediaTest, NoCableOnAFreshReportIsCycledAndStaysAbsent) {
  MakeCard({.cable = false});
  BringUp();
  BOOLEAN present = TRUE;
  EXPECT_EQ(Probe(&present), EFI_SUCCESS);
  EXPECT_FALSE(present);
  ExpectFiltersRestored();
}

TEST_F(NetworkMediaTest, AStaleReportIsReadAfreshAndTheCardLeftAsFound) {
  MakeStaleCard();
  BOOLEAN present = FALSE;
  EXPECT_EQ(Probe(&present), EFI_SUCCESS);
  EXPECT_TRUE(present);
  // Shutdown and Stop take the card down, Start and Initialize bring it up with a new media
  // report, and ReceiveFilters puts back the settings lost on the way.
  EXPECT_EQ(CallsSinceProbe(), (Calls{"GetStatus", "Shutdown", "Stop", "Start", "Initialize", "ReceiveFilters"}));
  ExpectFiltersRestored();
}

// The cable stays out, so the probe has to cycle the card. With no addresses to hand back, the
// unicast setting must survive and the list must still be empty afterwards.
TEST_F(NetworkMediaTest, AnEmptyMulticastListIsRestoredByAReset) {
  MakeCard({.cable = false, .refresh_media_on_status = false});
  ASSERT_EQ(snp_->Start(snp_), EFI_SUCCESS);
  ASSERT_EQ(snp_->Initialize(snp_, 0, 0), EFI_SUCCESS);
  ASSERT_EQ(snp_->ReceiveFilters(snp_, EFI_SIMPLE_NETWORK_RECEIVE_UNICAST, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  BOOLEAN present = TRUE;
  EXPECT_EQ(Probe(&present), EFI_SUCCESS);
  EXPECT_FALSE(present);
  EXPECT_EQ(card_->mode().ReceiveFilterSetting, EFI_SIMPLE_NETWORK_RECEIVE_UNICAST);
  EXPECT_EQ(card_->mode().MCastFilterCount, 0u);
}

struct FailureCase {
  const char *name;
  Member failing;
  EFI_STATUS expected;
  bool media_read;  // the failure comes after MediaPresent was read
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from NetworkMediaTest.
class CycleFailureTest : public NetworkMediaTest, public ::testing::WithParamInterface<FailureCase> {};

// A card that another driver uses must come back up whichever step fails.
TEST_P(CycleFailureTest, ReturnsTheFirstFailureWithTheCardBackUp) {
  const FailureCase &c = GetParam();
  MakeStaleCard();
  // Armed after the bring-up, whose own Start, Initialize or ReceiveFilters would otherwise take
  // the failure. It hits one call only, so when the probe's Start fails, a later Start can succeed
  // and the card can still end up initialized.
  card_->FailNext(c.failing, EFI_DEVICE_ERROR);
  // The value 2 is neither TRUE nor FALSE, so it survives only if the probe did not write to it.
  BOOLEAN present = 2;
  EXPECT_EQ(Probe(&present), c.expected);
  // For the ReceiveFilters row Initialize has already renewed the report, so the caller gets TRUE
  // along with the error.
  EXPECT_EQ(present, c.media_read ? TRUE : 2);
  // When ReceiveFilters is the failing step, the restoring call itself was refused, so only the
  // card's state can be required.
  if (c.failing != Member::kReceiveFilters) ExpectFiltersRestored();
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkInitialized);
}

const FailureCase kFailures[] = {
    {"Shutdown", Member::kShutdown, EFI_DEVICE_ERROR, false},
    {"Stop", Member::kStop, EFI_DEVICE_ERROR, false},
    {"Start", Member::kStart, EFI_DEVICE_ERROR, false},
    {"Initialize", Member::kInitialize, EFI_DEVICE_ERROR, false},
    {"ReceiveFilters", Member::kReceiveFilters, EFI_DEVICE_ERROR, true},
};

INSTANTIATE_TEST_SUITE_P(Steps, CycleFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// A card that is started but not initialized needs only Initialize to renew its report, and
// Shutdown returns it to started. There are no filters to put back. The status_in_any_state option
// lets GetStatus answer before initialization.
TEST_F(NetworkMediaTest, StartedCardIsInitializedAndShutDownAgain) {
  MakeCard({.cable = true, .refresh_media_on_status = false, .status_in_any_state = true});
  ASSERT_EQ(snp_->Start(snp_), EFI_SUCCESS);
  card_->SetCable(true);
  const_cast<EFI_SIMPLE_NETWORK_MODE *>(&card_->mode())->MediaPresent = FALSE;  // an old report
  BOOLEAN present = FALSE;
  EXPECT_EQ(Probe(&present), EFI_SUCCESS);
  EXPECT_TRUE(present);
  EXPECT_EQ(CallsSinceProbe(), (Calls{"GetStatus", "Initialize", "Shutdown"}));
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkStarted);
}

// The armed EFI_NO_RESPONSE differs from the expected EFI_DEVICE_ERROR on purpose: it shows that
// the probe replaces the status of a failed Initialize here.
TEST_F(NetworkMediaTest, StartedCardThatCannotInitializeIsADeviceError) {
  MakeCard({.cable = false, .status_in_any_state = true});
  ASSERT_EQ(snp_->Start(snp_), EFI_SUCCESS);
  card_->FailNext(Member::kInitialize, EFI_NO_RESPONSE);
  BOOLEAN present = 2;
  EXPECT_EQ(Probe(&present), EFI_DEVICE_ERROR);
  EXPECT_EQ(present, 2);
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkStarted);
}

// Each step up is undone in reverse order, so the card ends stopped, as it was found.
TEST_F(NetworkMediaTest, StoppedCardIsStartedAndStoppedAgain) {
  MakeCard({.cable = false, .status_in_any_state = true});
  BOOLEAN present = TRUE;
  EXPECT_EQ(Probe(&present), EFI_SUCCESS);
  EXPECT_FALSE(present);
  EXPECT_EQ(CallsSinceProbe(), (Calls{"GetStatus", "Start", "Initialize", "Shutdown", "Stop"}));
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkStopped);
}

// Unlike a failed Initialize on a started card, a failed Start hands its own status to the caller.
TEST_F(NetworkMediaTest, StoppedCardThatCannotStartReportsIt) {
  MakeCard({.cable = false, .status_in_any_state = true});
  card_->FailNext(Member::kStart, EFI_NO_RESPONSE);
  BOOLEAN present = 2;
  EXPECT_EQ(Probe(&present), EFI_NO_RESPONSE);
  EXPECT_EQ(present, 2);
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkStopped);
}

// Without status_in_any_state the stopped card rejects GetStatus itself, and the probe passes that
// status on, leaving both the card and the output as they were.
TEST_F(NetworkMediaTest, AStoppedCardRefusesStatus) {
  MakeCard({});
  BOOLEAN present = 2;
  EXPECT_EQ(Probe(&present), EFI_NOT_STARTED);
  EXPECT_EQ(present, 2);
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkStopped);
}

TEST_F(NetworkMediaTest, ACardWithoutMediaDetectionIsUnsupported) {
  MakeCard({.media_detection = false});
  BringUp();
  BOOLEAN present = 2;
  EXPECT_EQ(Probe(&present), EFI_UNSUPPORTED);
  EXPECT_EQ(present, 2);
}

TEST_F(NetworkMediaTest, TheCardIsFoundAlongAChildsDevicePath) {
  MakeCard({});
  BringUp();
  // The card's path, an IPv4 node, the end node: as a network child's handle carries.
  std::vector<uint8_t> path(card_->device_path().begin(), card_->device_path().end() - 4);
  std::vector<uint8_t> ipv4(sizeof(IPv4_DEVICE_PATH), 0);
  ipv4[0] = MESSAGING_DEVICE_PATH;
  ipv4[1] = MSG_IPv4_DP;
  // A node's length is a 16-bit little-endian value in bytes 2 and 3. Byte 3 keeps its zero from
  // the fill, which is right while the node is shorter than 256 bytes.
  ipv4[2] = static_cast<uint8_t>(ipv4.size());
  path.insert(path.end(), ipv4.begin(), ipv4.end());
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  EFI_HANDLE child = nullptr;
  // The handle keeps a pointer to the vector's storage, so path must not grow or go away until the
  // uninstall below.
  ASSERT_EQ(gBS->InstallProtocolInterface(&child, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, path.data()),
            EFI_SUCCESS);
  BOOLEAN present = FALSE;
  // Called directly because Probe would pass the card's own handle, and the point is to start from
  // the child's.
  EXPECT_EQ(ProbeNetworkMedia(child, &present), EFI_SUCCESS);
  EXPECT_TRUE(present);
  gBS->UninstallProtocolInterface(child, &gEfiDevicePathProtocolGuid, path.data());
}

// No card is made here. A null handle and a live handle that leads to no card get the same status,
// and the output is not written.
TEST_F(NetworkMediaTest, NoCardIsAnInvalidParameter) {
  BOOLEAN present = 2;
  EXPECT_EQ(ProbeNetworkMedia(nullptr, &present), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ProbeNetworkMedia(core_.PlatformImageHandle(), &present), EFI_INVALID_PARAMETER);
  EXPECT_EQ(present, 2);
}

}  // namespace
