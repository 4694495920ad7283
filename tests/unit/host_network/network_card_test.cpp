// A hosted card on the virtual switch, driven through Simple Network, with a test peer
// on another port of the switch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "efi/protocol/device_path.h"
#include "host/network.h"

namespace {

using host::MacAddress;
using host::NetworkCard;
using host::VirtualSwitch;

// In the first octet the lowest bit marks a group address and the next bit a locally administered
// one. 0x02 is therefore a private unicast address, while kGroup's 0x01 makes it multicast.
constexpr MacAddress kCard = {0x02, 0x00, 0x00, 0x00, 0x00, 0x10};
constexpr MacAddress kPeer = {0x02, 0x00, 0x00, 0x00, 0x00, 0x20};
constexpr MacAddress kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr MacAddress kGroup = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
constexpr MacAddress kOther = {0x02, 0x00, 0x00, 0x00, 0x00, 0x30};

// Builds a raw Ethernet frame: destination, source, type with the high byte first, then payload
// bytes counting up from 0. The default payload of 46 gives 14 + 46 = 60 bytes, the minimum
// without checksum. Shorter payloads are not padded, so 28 gives a 42-byte frame.
std::vector<uint8_t> Frame(const MacAddress &to, const MacAddress &from, uint16_t type, size_t payload = 46) {
  std::vector<uint8_t> frame(to.begin(), to.end());
  frame.insert(frame.end(), from.begin(), from.end());
  frame.push_back(static_cast<uint8_t>(type >> 8));
  frame.push_back(static_cast<uint8_t>(type));
  for (size_t i = 0; i < payload; ++i) frame.push_back(static_cast<uint8_t>(i));
  return frame;
}

// The EFI type has room for 32 bytes, so the bytes after the six of the address are zeroed first.
EFI_MAC_ADDRESS Efi(const MacAddress &mac) {
  EFI_MAC_ADDRESS out{};
  std::memcpy(out.Addr, mac.data(), 6);
  return out;
}

// Wires a card and a test peer to two ports of one switch. SetUp leaves the card stopped, so a
// test that needs traffic calls Up first and then enables the receive filters it wants, because Up
// sets none.
class NetworkCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = VirtualSwitch::Create();
    peer_ = network_->Connect();
    host::NetworkCardOptions options;
    options.mac = kCard;
    card_ = std::make_unique<NetworkCard>(core_, network_->Connect(), options);
    // The constructor reports failure through status, so this is checked before the protocol is
    // used.
    ASSERT_EQ(card_->status(), EFI_SUCCESS);
    snp_ = card_->protocol();
  }
  // Brings the card from stopped through started to initialized. The order is fixed, since
  // Initialize is refused on a stopped card.
  void Up() {
    ASSERT_EQ(snp_->Start(snp_), EFI_SUCCESS);
    ASSERT_EQ(snp_->Initialize(snp_, 0, 0), EFI_SUCCESS);
  }
  // Receives one frame into a fresh buffer; the status of Receive.
  EFI_STATUS ReceiveOne(std::vector<uint8_t> *frame) {
    // 1600 bytes exceed the largest frame, 14 + 1500, so the buffer size cannot be what makes
    // Receive fail. Afterwards the vector is cut to the received length, or emptied on failure so
    // that no stale bytes get compared.
    frame->assign(1600, 0);
    UINTN size = frame->size();
    EFI_STATUS status = snp_->Receive(snp_, nullptr, &size, frame->data(), nullptr, nullptr, nullptr);
    frame->resize(status == EFI_SUCCESS ? size : 0);
    return status;
  }
  void Send(const std::vector<uint8_t> &frame) { ASSERT_TRUE(peer_->Send(frame.data(), frame.size())); }

  // Members are destroyed in reverse order, so the card goes before the core it was built on. Keep
  // core_ declared ahead of card_.
  host::Core core_;
  std::shared_ptr<VirtualSwitch> network_;
  std::unique_ptr<VirtualSwitch::Port> peer_;
  std::unique_ptr<NetworkCard> card_;
  EFI_SIMPLE_NETWORK_PROTOCOL *snp_ = nullptr;
};

TEST_F(NetworkCardTest, ModeDescribesAnEthernetCard) {
  // The card has not been started, so these values must already be filled in when it is
  // constructed.
  const EFI_SIMPLE_NETWORK_MODE &mode = *snp_->Mode;
  EXPECT_EQ(mode.State, EfiSimpleNetworkStopped);
  EXPECT_EQ(mode.HwAddressSize, 6u);
  // Two addresses of 6 bytes and a 2-byte type. MaxPacketSize does not include this header.
  EXPECT_EQ(mode.MediaHeaderSize, 14u);
  EXPECT_EQ(mode.MaxPacketSize, 1500u);
  EXPECT_EQ(mode.IfType, 1);
  EXPECT_EQ(std::memcmp(mode.CurrentAddress.Addr, kCard.data(), 6), 0);
  EXPECT_EQ(std::memcmp(mode.PermanentAddress.Addr, kCard.data(), 6), 0);
  EXPECT_EQ(std::memcmp(mode.BroadcastAddress.Addr, kBroadcast.data(), 6), 0);
  EXPECT_TRUE(mode.MediaPresentSupported);
  EXPECT_TRUE(mode.MediaPresent);
}

TEST_F(NetworkCardTest, DevicePathIsMacUnderPci) {
  const std::vector<uint8_t> &path = card_->device_path();
  // PciRoot(0x0) 12 bytes, Pci(0x2,0x0) 6 bytes, MAC node 37 bytes, end 4 bytes.
  ASSERT_EQ(path.size(), 12u + 6 + 37 + 4);
  EXPECT_EQ(path[0], ACPI_DEVICE_PATH);
  EXPECT_EQ(path[12], HARDWARE_DEVICE_PATH);
  EXPECT_EQ(path[12 + 1], HW_PCI_DP);
  EXPECT_EQ(path[12 + 5], 2);  // device
  EXPECT_EQ(path[18], MESSAGING_DEVICE_PATH);
  EXPECT_EQ(path[19], MSG_MAC_ADDR_DP);
  // The MAC node starts at 12 + 6 = 18 and has a 4-byte header, so its address begins at 22. The
  // address field is 32 bytes long, which puts IfType at 18 + 36 = 54 and the end node at 55.
  EXPECT_EQ(std::memcmp(&path[22], kCard.data(), 6), 0);
  EXPECT_EQ(path[18 + 36], 1);  // IfType
  EXPECT_EQ(path[55], END_DEVICE_PATH_TYPE);
}

// Walks the card up from stopped to initialized and back down, trying calls that do not fit the
// current state. A stopped card answers EFI_NOT_STARTED. A started but uninitialized one answers
// EFI_DEVICE_ERROR to calls that need initialization.
TEST_F(NetworkCardTest, StateMachineRefusesMembersOutOfOrder) {
  EXPECT_EQ(snp_->Stop(snp_), EFI_NOT_STARTED);
  EXPECT_EQ(snp_->Initialize(snp_, 0, 0), EFI_NOT_STARTED);
  EXPECT_EQ(snp_->ReceiveFilters(snp_, EFI_SIMPLE_NETWORK_RECEIVE_UNICAST, 0, FALSE, 0, nullptr), EFI_NOT_STARTED);
  UINT32 interrupts = 0;
  EXPECT_EQ(snp_->GetStatus(snp_, &interrupts, nullptr), EFI_NOT_STARTED);
  ASSERT_EQ(snp_->Start(snp_), EFI_SUCCESS);
  EXPECT_EQ(snp_->Start(snp_), EFI_ALREADY_STARTED);
  EXPECT_EQ(snp_->GetStatus(snp_, &interrupts, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(snp_->Shutdown(snp_), EFI_DEVICE_ERROR);
  ASSERT_EQ(snp_->Initialize(snp_, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(snp_->Mode->State, EfiSimpleNetworkInitialized);
  // An initialized card cannot be stopped directly. Shutdown has to take it back to started first.
  EXPECT_EQ(snp_->Stop(snp_), EFI_DEVICE_ERROR);
  EXPECT_EQ(snp_->Shutdown(snp_), EFI_SUCCESS);
  EXPECT_EQ(snp_->Mode->State, EfiSimpleNetworkStarted);
  EXPECT_EQ(snp_->Stop(snp_), EFI_SUCCESS);
  EXPECT_EQ(snp_->Mode->State, EfiSimpleNetworkStopped);
}

// One row of the filter table: the filters to enable, whether kGroup is put on the multicast list,
// where the frame is addressed, and whether the card should hand it over.
struct FilterCase {
  const char *name;
  UINT32 filters;
  bool join_group;
  MacAddress destination;
  bool received;
};

class NetworkCardFilterTest : public NetworkCardTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(NetworkCardFilterTest, ReceivesWhatTheFiltersAllow) {
  const FilterCase &c = GetParam();
  Up();
  EFI_MAC_ADDRESS group = Efi(kGroup);
  // Without a group the list is null with a count of 0, which is accepted even when the multicast
  // filter is enabled.
  ASSERT_EQ(snp_->ReceiveFilters(snp_, c.filters, 0, FALSE, c.join_group ? 1 : 0, c.join_group ? &group : nullptr),
            EFI_SUCCESS);
  Send(Frame(c.destination, kPeer, 0x0800));
  std::vector<uint8_t> frame;
  // A filtered frame looks the same as no frame at all, so the refusal is EFI_NOT_READY and not an
  // error of its own.
  EXPECT_EQ(ReceiveOne(&frame), c.received ? EFI_SUCCESS : EFI_NOT_READY);
}

constexpr UINT32 kU = EFI_SIMPLE_NETWORK_RECEIVE_UNICAST, kM = EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST,
                 kB = EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST, kP = EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS,
                 kPM = EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST;

// The multicast filter passes groups on the list, so GroupNotJoined gets nothing although the
// filter is on. Promiscuous multicast needs no list but still refuses unicast frames for other
// stations, while plain promiscuous accepts those. Row names become test names and must stay
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkCardFilterTest,
    ::testing::Values(FilterCase{"NothingEnabled", 0, false, kCard, false},
                      FilterCase{"UnicastToUs", kU, false, kCard, true},
                      FilterCase{"UnicastToOther", kU, false, kOther, false},
                      FilterCase{"BroadcastOff", kU, false, kBroadcast, false},
                      FilterCase{"BroadcastOn", kU | kB, false, kBroadcast, true},
                      FilterCase{"GroupJoined", kM, true, kGroup, true},
                      FilterCase{"GroupNotJoined", kM, false, kGroup, false},
                      FilterCase{"MulticastOff", kU, false, kGroup, false},
                      FilterCase{"PromiscuousMulticast", kPM, false, kGroup, true},
                      FilterCase{"PromiscuousMulticastNotUnicast", kPM, false, kOther, false},
                      FilterCase{"PromiscuousOther", kP, false, kOther, true}),
    [](const ::testing::TestParamInfo<FilterCase> &info) { return info.param.name; });

TEST_F(NetworkCardTest, ReceiveFiltersRefuseBadArguments) {
  Up();
  // 0x20 is the first bit above the five defined filters.
  EXPECT_EQ(snp_->ReceiveFilters(snp_, 0x20, 0, FALSE, 0, nullptr), EFI_INVALID_PARAMETER);
  // A count of 1 promises an address, so a null list is refused, and so is a list holding a
  // unicast address.
  EXPECT_EQ(snp_->ReceiveFilters(snp_, kM, 0, FALSE, 1, nullptr), EFI_INVALID_PARAMETER);
  EFI_MAC_ADDRESS unicast = Efi(kPeer);
  EXPECT_EQ(snp_->ReceiveFilters(snp_, kM, 0, FALSE, 1, &unicast), EFI_INVALID_PARAMETER);
  // One entry more than the list can hold, with valid groups throughout, so the count alone is the
  // reason for the refusal.
  EFI_MAC_ADDRESS many[MAX_MCAST_FILTER_CNT + 1];
  for (auto &m : many) m = Efi(kGroup);
  EXPECT_EQ(snp_->ReceiveFilters(snp_, kM, 0, FALSE, MAX_MCAST_FILTER_CNT + 1, many), EFI_INVALID_PARAMETER);
  // Both entries are the same group and the count is still 2, so duplicates are not merged.
  ASSERT_EQ(snp_->ReceiveFilters(snp_, kM | kU, 0, FALSE, 2, many), EFI_SUCCESS);
  EXPECT_EQ(snp_->Mode->MCastFilterCount, 2u);
  EXPECT_EQ(snp_->Mode->ReceiveFilterSetting, kM | kU);
  // The second argument enables filters and the third disables them. Taking kM from kM | kU leaves
  // kU, and the TRUE asks for the group list to be cleared.
  ASSERT_EQ(snp_->ReceiveFilters(snp_, 0, kM, TRUE, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(snp_->Mode->MCastFilterCount, 0u);
  EXPECT_EQ(snp_->Mode->ReceiveFilterSetting, kU);
}

TEST_F(NetworkCardTest, ReceiveReportsAddressesAndSizes) {
  Up();
  ASSERT_EQ(snp_->ReceiveFilters(snp_, kU, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  std::vector<uint8_t> sent = Frame(kCard, kPeer, 0x0806, 28);
  Send(sent);
  uint8_t small[10];
  UINTN size = sizeof small;
  // A buffer that is too small gets the needed length back, 42 here, and the frame stays queued.
  // That is why the next Receive can still fetch it.
  EXPECT_EQ(snp_->Receive(snp_, nullptr, &size, small, nullptr, nullptr, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sent.size());
  std::vector<uint8_t> buffer(1514);
  // The failed call overwrote size, so it has to be set to the new capacity again.
  size = buffer.size();
  UINTN header = 0;
  EFI_MAC_ADDRESS source{}, destination{};
  UINT16 type = 0;
  ASSERT_EQ(snp_->Receive(snp_, &header, &size, buffer.data(), &source, &destination, &type), EFI_SUCCESS);
  EXPECT_EQ(size, 42u);  // an unpadded ARP frame, as the Linux kernel sends them
  EXPECT_EQ(header, 14u);
  EXPECT_EQ(type, 0x0806);
  EXPECT_EQ(std::memcmp(source.Addr, kPeer.data(), 6), 0);
  EXPECT_EQ(std::memcmp(destination.Addr, kCard.data(), 6), 0);
  buffer.resize(size);
  EXPECT_EQ(buffer, sent);
  // The successful Receive took the frame off the queue, so nothing is left to read.
  EXPECT_EQ(snp_->Receive(snp_, nullptr, &size, buffer.data(), nullptr, nullptr, nullptr), EFI_NOT_READY);
}

TEST_F(NetworkCardTest, TransmitBuildsTheHeaderPadsAndRecyclesTheBuffer) {
  Up();
  // The first 14 bytes are room for the header. Transmit fills them in because it is given a
  // header size of 14, and the payload follows directly.
  uint8_t buffer[14 + 4] = {};
  std::memcpy(buffer + 14, "ping", 4);
  EFI_MAC_ADDRESS to = Efi(kPeer);
  UINT16 type = 0x88B5;
  UINT32 interrupts = 0;
  VOID *recycled = nullptr;
  // Read before sending to show that the interrupt and the buffer seen later come from this
  // Transmit.
  ASSERT_EQ(snp_->GetStatus(snp_, &interrupts, &recycled), EFI_SUCCESS);
  EXPECT_EQ(interrupts, 0u);
  EXPECT_EQ(recycled, nullptr);
  // The source is null, so the card's current address is used. The type is passed in host order
  // and goes out as 0x88, 0xB5. The 18 bytes handed in are padded to 60.
  ASSERT_EQ(snp_->Transmit(snp_, 14, sizeof buffer, buffer, nullptr, &to, &type), EFI_SUCCESS);
  std::vector<uint8_t> frame;
  ASSERT_TRUE(peer_->Receive(&frame));
  ASSERT_EQ(frame.size(), 60u);
  EXPECT_EQ(std::memcmp(frame.data(), kPeer.data(), 6), 0);
  EXPECT_EQ(std::memcmp(frame.data() + 6, kCard.data(), 6), 0);
  EXPECT_EQ(frame[12], 0x88);
  EXPECT_EQ(frame[13], 0xB5);
  EXPECT_EQ(std::memcmp(frame.data() + 14, "ping", 4), 0);
  // Offset 18 is the first byte after the payload, where the padding starts.
  EXPECT_EQ(frame[18], 0);
  // GetStatus reports and clears in one step. The first call gives the transmit interrupt and the
  // caller's own buffer pointer, and the second finds neither.
  ASSERT_EQ(snp_->GetStatus(snp_, &interrupts, &recycled), EFI_SUCCESS);
  EXPECT_EQ(interrupts, EFI_SIMPLE_NETWORK_TRANSMIT_INTERRUPT);
  EXPECT_EQ(recycled, buffer);
  ASSERT_EQ(snp_->GetStatus(snp_, &interrupts, &recycled), EFI_SUCCESS);
  EXPECT_EQ(interrupts, 0u);
  EXPECT_EQ(recycled, nullptr);
}

TEST_F(NetworkCardTest, TransmitRefusesBadFrames) {
  Up();
  std::vector<uint8_t> buffer(14 + 1501);
  EFI_MAC_ADDRESS to = Efi(kPeer);
  UINT16 type = 0x0800;
  // The payload of 1501 is one byte over the limit. After it come a header to build without a
  // destination, a header size other than 14, a prebuilt frame shorter than its header, and a null
  // buffer. The last call sends exactly 1500 payload bytes and is accepted, which fixes the upper
  // bound.
  EXPECT_EQ(snp_->Transmit(snp_, 14, buffer.size(), buffer.data(), nullptr, &to, &type), EFI_INVALID_PARAMETER);
  EXPECT_EQ(snp_->Transmit(snp_, 14, 20, buffer.data(), nullptr, nullptr, &type), EFI_INVALID_PARAMETER);
  EXPECT_EQ(snp_->Transmit(snp_, 12, 20, buffer.data(), nullptr, &to, &type), EFI_INVALID_PARAMETER);
  EXPECT_EQ(snp_->Transmit(snp_, 0, 10, buffer.data(), nullptr, nullptr, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(snp_->Transmit(snp_, 0, 20, nullptr, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(snp_->Transmit(snp_, 14, 14 + 1500, buffer.data(), nullptr, &to, &type), EFI_SUCCESS);
}

TEST_F(NetworkCardTest, FullTransmitRingRefusesUntilBuffersComeBack) {
  Up();
  std::vector<uint8_t> frame = Frame(kPeer, kCard, 0x0800);
  // A slot stays taken until GetStatus returns its buffer, even though the frame is already on the
  // switch. Queuing one buffer repeatedly is allowed and uses a slot each time.
  for (size_t i = 0; i < NetworkCard::kTransmitRing; ++i)
    ASSERT_EQ(snp_->Transmit(snp_, 0, frame.size(), frame.data(), nullptr, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(snp_->Transmit(snp_, 0, frame.size(), frame.data(), nullptr, nullptr, nullptr), EFI_NOT_READY);
  VOID *recycled = nullptr;
  // Takes back a single buffer, which is enough for one more Transmit. Callers that do not poll
  // GetStatus will eventually see EFI_NOT_READY. The interrupt pointer may be null.
  ASSERT_EQ(snp_->GetStatus(snp_, nullptr, &recycled), EFI_SUCCESS);
  EXPECT_EQ(recycled, frame.data());
  EXPECT_EQ(snp_->Transmit(snp_, 0, frame.size(), frame.data(), nullptr, nullptr, nullptr), EFI_SUCCESS);
}

TEST_F(NetworkCardTest, StationAddressChangesWhatIsUnicastToUs) {
  Up();
  ASSERT_EQ(snp_->ReceiveFilters(snp_, kU, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  EFI_MAC_ADDRESS other = Efi(kOther);
  // FALSE sets the given address and TRUE, used further down, restores the permanent one.
  ASSERT_EQ(snp_->StationAddress(snp_, FALSE, &other), EFI_SUCCESS);
  // The frame for the old address goes first. If the card still accepted it, the next ReceiveOne
  // would return it in place of the one for kOther.
  Send(Frame(kCard, kPeer, 0x0800));
  Send(Frame(kOther, kPeer, 0x0800));
  std::vector<uint8_t> frame;
  ASSERT_EQ(ReceiveOne(&frame), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(frame.data(), kOther.data(), 6), 0);
  EXPECT_EQ(ReceiveOne(&frame), EFI_NOT_READY);
  EFI_MAC_ADDRESS group = Efi(kGroup);
  // An address to set must be present and must be unicast. On a reset the pointer is not needed
  // and may be null.
  EXPECT_EQ(snp_->StationAddress(snp_, FALSE, &group), EFI_INVALID_PARAMETER);
  EXPECT_EQ(snp_->StationAddress(snp_, FALSE, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(snp_->StationAddress(snp_, TRUE, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(snp_->Mode->CurrentAddress.Addr, kCard.data(), 6), 0);
}

TEST_F(NetworkCardTest, StatisticsCountFramesAndReset) {
  Up();
  ASSERT_EQ(snp_->ReceiveFilters(snp_, kU | kB, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  // The frames are 114, 42 and 60 bytes long. The third is for another station and gets filtered,
  // so it counts towards the total frames but not towards the good frames or the bytes.
  Send(Frame(kCard, kPeer, 0x0800, 100));
  Send(Frame(kBroadcast, kPeer, 0x0806, 28));
  Send(Frame(kOther, kPeer, 0x0800));
  std::vector<uint8_t> frame;
  ASSERT_EQ(ReceiveOne(&frame), EFI_SUCCESS);
  ASSERT_EQ(ReceiveOne(&frame), EFI_SUCCESS);
  std::vector<uint8_t> out = Frame(kPeer, kCard, 0x0800, 86);
  ASSERT_EQ(snp_->Transmit(snp_, 0, out.size(), out.data(), nullptr, nullptr, nullptr), EFI_SUCCESS);

  EFI_NETWORK_STATISTICS stats{};
  // Eight bytes hold one 64-bit counter. The call fails and reports the full size, yet still
  // copies what fits.
  UINTN size = 8;
  EXPECT_EQ(snp_->Statistics(snp_, FALSE, &size, &stats), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof stats);
  EXPECT_EQ(stats.RxTotalFrames, 3u);  // the first counter fitted
  size = sizeof stats;
  ASSERT_EQ(snp_->Statistics(snp_, FALSE, &size, &stats), EFI_SUCCESS);
  EXPECT_EQ(stats.RxTotalFrames, 3u);
  EXPECT_EQ(stats.RxGoodFrames, 2u);
  EXPECT_EQ(stats.RxUnicastFrames, 1u);
  EXPECT_EQ(stats.RxBroadcastFrames, 1u);
  EXPECT_EQ(stats.RxTotalBytes, 114u + 42u);
  EXPECT_EQ(stats.TxTotalFrames, 1u);
  EXPECT_EQ(stats.TxGoodFrames, 1u);
  EXPECT_EQ(stats.TxUnicastFrames, 1u);
  EXPECT_EQ(stats.TxTotalBytes, 100u);
  // All bits set marks a counter the card does not keep, which differs from a count of zero.
  EXPECT_EQ(stats.RxDuplicatedFrames, ~0ULL);
  // A reset alone needs neither a size nor a table.
  ASSERT_EQ(snp_->Statistics(snp_, TRUE, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(snp_->Statistics(snp_, FALSE, &size, &stats), EFI_SUCCESS);
  EXPECT_EQ(stats.RxTotalFrames, 0u);
  EXPECT_EQ(stats.TxTotalFrames, 0u);
}

TEST_F(NetworkCardTest, ReceiveInterruptAndWaitForPacket) {
  Up();
  ASSERT_EQ(snp_->ReceiveFilters(snp_, kU, 0, FALSE, 0, nullptr), EFI_SUCCESS);
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  // The event is not signalled while the queue is empty, and it becomes ready as soon as the peer
  // has sent.
  EXPECT_EQ(bs->CheckEvent(snp_->WaitForPacket), EFI_NOT_READY);
  Send(Frame(kCard, kPeer, 0x0800));
  EXPECT_EQ(bs->CheckEvent(snp_->WaitForPacket), EFI_SUCCESS);
  UINT32 interrupts = 0;
  ASSERT_EQ(snp_->GetStatus(snp_, &interrupts, nullptr), EFI_SUCCESS);
  EXPECT_EQ(interrupts, EFI_SIMPLE_NETWORK_RECEIVE_INTERRUPT);
  // The frame has not been received yet, but the interrupt is already gone. Reading the status
  // clears it, so it tells of an arrival and not of a waiting frame.
  ASSERT_EQ(snp_->GetStatus(snp_, &interrupts, nullptr), EFI_SUCCESS);
  EXPECT_EQ(interrupts, 0u);
}

TEST_F(NetworkCardTest, McastIpToMacMapsGroups) {
  Up();
  EFI_IP_ADDRESS ip{};
  EFI_MAC_ADDRESS mac{};
  // An IPv4 group keeps its low 23 bits in the MAC address. The top bit of the second octet is
  // dropped, so 129 (0x81) becomes 0x01 and the result equals kGroup.
  const uint8_t v4[4] = {239, 129, 2, 3};
  std::memcpy(ip.v4.Addr, v4, 4);
  ASSERT_EQ(snp_->MCastIpToMac(snp_, FALSE, &ip, &mac), EFI_SUCCESS);
  const uint8_t expected[6] = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
  EXPECT_EQ(std::memcmp(mac.Addr, expected, 6), 0);
  ip.v4.Addr[0] = 10;
  EXPECT_EQ(snp_->MCastIpToMac(snp_, FALSE, &ip, &mac), EFI_INVALID_PARAMETER);
  // An IPv6 group maps to 33:33 followed by the last four address bytes. Bytes 12 to 15 are 00 AB
  // 00 01 here.
  EFI_IP_ADDRESS v6{};
  v6.v6.Addr[0] = 0xFF;
  v6.v6.Addr[1] = 0x02;
  v6.v6.Addr[15] = 0x01;
  v6.v6.Addr[13] = 0xAB;
  ASSERT_EQ(snp_->MCastIpToMac(snp_, TRUE, &v6, &mac), EFI_SUCCESS);
  const uint8_t expected6[6] = {0x33, 0x33, 0x00, 0xAB, 0x00, 0x01};
  EXPECT_EQ(std::memcmp(mac.Addr, expected6, 6), 0);
}

TEST_F(NetworkCardTest, UnpluggedCableDropsFramesAndShowsNoMedia) {
  Up();
  card_->link();
  // Pulls the cable on the card's own port, leaving the peer connected. MediaPresent is read after
  // a GetStatus call, the point where a driver polls for link changes.
  static_cast<VirtualSwitch::Port &>(card_->link()).SetCable(false);
  UINT32 interrupts = 0;
  ASSERT_EQ(snp_->GetStatus(snp_, &interrupts, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(snp_->Mode->MediaPresent);
  std::vector<uint8_t> frame = Frame(kPeer, kCard, 0x0800);
  // Transmit succeeds without a cable, and the frame is lost on the way. Success therefore says
  // nothing about delivery.
  ASSERT_EQ(snp_->Transmit(snp_, 0, frame.size(), frame.data(), nullptr, nullptr, nullptr), EFI_SUCCESS);
  std::vector<uint8_t> got;
  EXPECT_FALSE(peer_->Receive(&got));
  static_cast<VirtualSwitch::Port &>(card_->link()).SetCable(true);
  ASSERT_EQ(snp_->GetStatus(snp_, &interrupts, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(snp_->Mode->MediaPresent);
}

TEST_F(NetworkCardTest, NvDataIsUnsupported) {
  Up();
  uint8_t byte = 0;
  // One byte at offset 0 with a valid buffer, on an initialized card, so neither the arguments nor
  // the state explain the refusal.
  EXPECT_EQ(snp_->NvData(snp_, TRUE, 0, 1, &byte), EFI_UNSUPPORTED);
}

}  // namespace
