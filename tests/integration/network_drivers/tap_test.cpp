// The drivers over a TAP whose peer is the Linux kernel in a namespace; VLANs through
// vde_switch to an access port in another namespace. These need root and are skipped,
// with the reason, without it.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "network_drivers_machine.h"
#include "efi/protocol/device_path.h"
#include "network_peers.h"

namespace nettest {
namespace {

// Must match the address that the ARP test gives to the TAP as text.
constexpr uint8_t kKernelIp[4] = {198, 51, 100, 1};
constexpr uint8_t kOurIp[4] = {198, 51, 100, 2};

std::string MacText(const uint8_t *mac) {
  // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

class TapTest : public NetworkDriversMachine {
 protected:
  void SetUp() override {
    std::string why = netpeers::WhyNotRunnable();
    // Leaves before the base setup, so a skipped test has no core and no card. TearDown still runs
    // and copes with that because the base class checks for a card first.
    if (!why.empty()) GTEST_SKIP() << why;
    NetworkDriversMachine::SetUp();
  }
  void TearDown() override {
    NetworkDriversMachine::TearDown();  // the card lets go of its TAP before the namespaces go
    peers_.clear();
  }
  netpeers::Namespace &NewNamespace() {
    std::string error;
    auto ns = netpeers::Namespace::Create(&error);
    EXPECT_TRUE(ns) << error;
    // Namespaces are held by pointer, so a returned reference stays valid when a later call makes
    // the vector grow.
    peers_.push_back(std::move(ns));
    return *peers_.back();
  }
  // The error is taken by reference, so a call such as Must(ns.AddTap(..., &error), error) shows
  // the text that the call has just written.
  void Must(bool done, const std::string &error) { ASSERT_TRUE(done) << error; }
  // Lets the machine's clock and the real one run until done() or a real second or more.
  bool Pump(const std::function<bool()> &done, int real_ms = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      // Each turn moves the virtual clock by 10 ms but sleeps for only about 1 ms, so virtual time
      // can run up to ten times faster than real time. The sleep gives the kernel and the helper
      // programs time to act.
      Run(10);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checks once more, in case the condition became true around the deadline.
    return done();
  }
  std::string KernelMac(netpeers::Namespace &ns, const std::string &device) {
    std::string output;
    netpeers::RunProgram({"ip", "-n", ns.name(), "-o", "link", "show", device}, &output);
    size_t at = output.find("link/ether ");
    // "link/ether " is 11 characters long and the MAC text after it 17, the same form that MacText
    // produces. A device without such an entry gives an empty string.
    return at == std::string::npos ? "" : output.substr(at + 11, 17);
  }
  EFI_ARP_PROTOCOL *ArpChild(EFI_HANDLE service, const uint8_t *station) {
    EFI_HANDLE child = CreateChild(service, gEfiArpServiceBindingProtocolGuid);
    auto *arp = Protocol<EFI_ARP_PROTOCOL>(child, gEfiArpProtocolGuid);
    if (!arp) return nullptr;
    EFI_ARP_CONFIG_DATA config{};
    config.SwAddressType = 0x0800;
    config.SwAddressLength = 4;
    config.StationAddress = const_cast<uint8_t *>(station);
    EXPECT_EQ(arp->Configure(arp, &config), EFI_SUCCESS);
    return arp;
  }
  EFI_MANAGED_NETWORK_PROTOCOL *MnpChild(EFI_HANDLE service) {
    EFI_HANDLE child = CreateChild(service, gEfiManagedNetworkServiceBindingProtocolGuid);
    auto *mnp = Protocol<EFI_MANAGED_NETWORK_PROTOCOL>(child, gEfiManagedNetworkProtocolGuid);
    if (!mnp) return nullptr;
    // The protocol filter stays zero, so the child is not tied to one EtherType.
    EFI_MANAGED_NETWORK_CONFIG_DATA config{};
    config.EnableUnicastReceive = TRUE;
    config.EnableBroadcastReceive = TRUE;
    EXPECT_EQ(mnp->Configure(mnp, &config), EFI_SUCCESS);
    return mnp;
  }
  // A broadcast frame of EtherType 0x88B5 whose payload begins with the marker.
  EFI_STATUS SendMarked(EFI_MANAGED_NETWORK_PROTOCOL *mnp, const char *marker) {
    static uint8_t payload[46];
    std::memset(payload, 0, sizeof payload);
    // The marker must fit in the 46 payload bytes; the rest stays zero.
    std::memcpy(payload, marker, std::strlen(marker));
    static EFI_MAC_ADDRESS to;
    std::memset(to.Addr, 0xFF, 6);
    static EFI_MANAGED_NETWORK_TRANSMIT_DATA tx;
    tx = {};
    tx.DestinationAddress = &to;
    tx.ProtocolType = 0x88B5;
    tx.DataLength = sizeof payload;
    tx.FragmentCount = 1;
    // A single fragment fits in the entry built into the structure, so no extra storage is needed
    // here.
    tx.FragmentTable[0] = {sizeof payload, payload};
    CountedEvent done(bs());
    EFI_MANAGED_NETWORK_COMPLETION_TOKEN token{};
    token.Event = done.get();
    token.Packet.TxData = &tx;
    EFI_STATUS status = mnp->Transmit(mnp, &token);
    // A refused call returns its own status; otherwise the result is the one the driver stored in
    // the token.
    return EFI_ERROR(status) ? status : token.Status;
  }
  static bool HasMarker(const std::vector<netpeers::Frame> &frames, const char *marker) {
    // Starts after the 14-byte Ethernet header and tries every offset, so a marker is also found
    // when a VLAN tag has moved the payload by four bytes.
    for (const auto &frame : frames)
      for (size_t at = 14; at + std::strlen(marker) <= frame.size(); ++at)
        if (std::memcmp(frame.data() + at, marker, std::strlen(marker)) == 0) return true;
    return false;
  }

  std::vector<std::unique_ptr<netpeers::Namespace>> peers_;
};

TEST_F(TapTest, KernelAndOurArpResolveEachOther) {
  netpeers::Namespace &ns = NewNamespace();
  std::string error;
  Must(ns.AddTap("nptap0", &error), error);
  Must(ns.Ip({"addr", "add", "198.51.100.1/24", "dev", "nptap0"}, &error), error);
  // The TAP is opened from inside the namespace, where its other end is the kernel's own network
  // stack.
  auto link = host::OpenTapInNamespace(ns.name(), "nptap0", &error);
  ASSERT_TRUE(link) << error;
  Boot(std::move(link));
  EFI_ARP_PROTOCOL *arp = ArpChild(card(), kOurIp);
  ASSERT_NE(arp, nullptr);

  uint8_t mac[6] = {};
  CountedEvent resolved(bs());
  // EFI_NOT_READY means that the address is not cached and a request is under way. The driver
  // fills mac later and then signals the event, so both must outlive the wait.
  ASSERT_EQ(arp->Request(arp, const_cast<uint8_t *>(kKernelIp), resolved.get(), mac), EFI_NOT_READY);
  ASSERT_TRUE(Pump([&] { return resolved.count() > 0; }));
  // The expected value comes from the kernel's own report of the device, not from a constant.
  EXPECT_EQ(MacText(mac), KernelMac(ns, "nptap0"));

  // The kernel asks for our address before its ping, which nothing here answers.
  auto ping = ns.Spawn({"ping", "-c", "1", "-W", "1", "198.51.100.2"}, "", &error);
  ASSERT_TRUE(ping) << error;
  // The machine must keep running while ping does, or the kernel's ARP request would go
  // unanswered. Ping gives up after one second, and its result does not matter: the neighbour
  // table is the evidence.
  Pump([&] { return !ping->Running(); }, 4000);
  std::string neighbours;
  netpeers::RunProgram({"ip", "-n", ns.name(), "neigh", "show", "198.51.100.2"}, &neighbours);
  EXPECT_NE(neighbours.find("lladdr " + MacText(kOurMac.data())), std::string::npos) << neighbours;
}

TEST_F(TapTest, TransmitReachesTheNamespace) {
  netpeers::Namespace &ns = NewNamespace();
  std::string error;
  Must(ns.AddTap("nptap0", &error), error);
  // Started before anything is sent. The filter keeps only the test EtherType, so the kernel's own
  // traffic does not disturb the frame count below.
  auto capture = netpeers::Capture::Start(ns, "nptap0", "ether proto 0x88b5", &error);
  ASSERT_TRUE(capture) << error;
  auto link = host::OpenTapInNamespace(ns.name(), "nptap0", &error);
  ASSERT_TRUE(link) << error;
  Boot(std::move(link));
  EFI_MANAGED_NETWORK_PROTOCOL *mnp = MnpChild(card());
  ASSERT_NE(mnp, nullptr);
  // The kernel takes a moment to see the carrier that came with opening the TAP.
  Pump([] { return false; }, 300);
  ASSERT_EQ(SendMarked(mnp, "hello-namespace"), EFI_SUCCESS);
  // A condition that is never true turns Pump into a plain wait, here to let the capture record
  // the frame before it is stopped.
  Pump([] { return false; }, 300);
  std::vector<netpeers::Frame> frames = capture->Stop();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(std::memcmp(frames[0].data() + 6, kOurMac.data(), 6), 0);
  EXPECT_TRUE(HasMarker(frames, "hello-namespace"));
}

TEST_F(TapTest, Vlan5ReachesTheAccessPortAndNothingElseDoes) {
  std::string error;
  netpeers::Namespace &wire = NewNamespace();
  netpeers::Namespace &vlan5 = NewNamespace();
  // Two TAPs will form the bridged side, one for the machine and one for the switch's trunk; the
  // third becomes the access port.
  for (const char *tap : {"nptap5", "nptrunk", "npacc"}) Must(wire.AddTap(tap, &error), error);
  // With spanning tree off and no forward delay, the bridge passes frames as soon as it is up.
  Must(wire.Ip({"link", "add", "brT", "type", "bridge", "stp_state", "0", "forward_delay", "0"}, &error), error);
  Must(wire.Ip({"link", "set", "nptap5", "master", "brT"}, &error), error);
  Must(wire.Ip({"link", "set", "nptrunk", "master", "brT"}, &error), error);
  Must(wire.Ip({"link", "set", "brT", "up"}, &error), error);
  // Port 2 gets VLAN 5 as its untagged network and port 1 carries it tagged, which relies on
  // nptrunk being port 1 and npacc port 2. VLAN 6 is not created on the switch, so its frames have
  // nowhere to go.
  auto vde = netpeers::VdeSwitch::Start(wire, {"nptrunk", "npacc"},
                                        {"vlan/create 5", "port/setvlan 2 5", "vlan/addport 5 1"}, &error);
  ASSERT_TRUE(vde) << error;
  // The access port moves on once vde_switch holds it.
  Must(wire.Ip({"link", "set", "npacc", "netns", vlan5.name()}, &error), error);
  // Configured after the move because changing namespace takes a device down and drops its
  // addresses. The /25 covers .128 to .255, so .129 and the machine's .130 are neighbours.
  Must(vlan5.Ip({"addr", "add", "198.51.100.129/25", "dev", "npacc"}, &error), error);
  Must(vlan5.Ip({"link", "set", "npacc", "up"}, &error), error);
  auto capture = netpeers::Capture::Start(vlan5, "npacc", "ether proto 0x88b5", &error);
  ASSERT_TRUE(capture) << error;

  auto link = host::OpenTapInNamespace(wire.name(), "nptap5", &error);
  ASSERT_TRUE(link) << error;
  Boot(std::move(link));
  auto *vlan = Protocol<EFI_VLAN_CONFIG_PROTOCOL>(card(), gEfiVlanConfigProtocolGuid);
  ASSERT_NE(vlan, nullptr);
  ASSERT_EQ(vlan->Set(vlan, 5, 0), EFI_SUCCESS);
  ASSERT_EQ(vlan->Set(vlan, 6, 0), EFI_SUCCESS);
  EFI_HANDLE services[2] = {};
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // This finds the card as well as the VLAN children, so the loop picks the children out by device
  // path.
  ASSERT_EQ(bs()->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiManagedNetworkServiceBindingProtocolGuid),
                                     nullptr, &count, &handles),
            EFI_SUCCESS);
  for (UINTN i = 0; i < count; ++i) {
    auto *path = Protocol<uint8_t>(handles[i], gEfiDevicePathProtocolGuid);
    // A child's path is the card's path with a VLAN node where the 4-byte end node was, so that
    // node starts at size minus 4. On the card itself the end node is still there and the type
    // check fails.
    size_t vlan_node = card_->device_path().size() - 4;
    // Type 3, subtype 20 is a VLAN node. After its 4-byte header comes the VLAN ID, low byte
    // first, so ID 5 goes to services[0] and ID 6 to services[1].
    if (path && path[vlan_node] == 3 && path[vlan_node + 1] == 20) services[path[vlan_node + 4] - 5] = handles[i];
  }
  bs()->FreePool(handles);
  ASSERT_NE(services[0], nullptr);
  ASSERT_NE(services[1], nullptr);
  // New VLAN children are bound as a reconnect would.
  for (EFI_HANDLE service : services) ASSERT_EQ(bs()->ConnectController(service, nullptr, nullptr, TRUE), EFI_SUCCESS);

  // ARP on VLAN 5 reaches the host behind the access port.
  const uint8_t ours[4] = {198, 51, 100, 130}, theirs[4] = {198, 51, 100, 129};
  EFI_ARP_PROTOCOL *arp = ArpChild(services[0], ours);
  ASSERT_NE(arp, nullptr);
  uint8_t mac[6] = {};
  CountedEvent resolved(bs());
  // An answer here needs the tag to work in both directions: added on the way out, and recognised
  // on the reply coming back through the trunk.
  ASSERT_EQ(arp->Request(arp, const_cast<uint8_t *>(theirs), resolved.get(), mac), EFI_NOT_READY);
  ASSERT_TRUE(Pump([&] { return resolved.count() > 0; }));
  EXPECT_EQ(MacText(mac), KernelMac(vlan5, "npacc"));

  EFI_MANAGED_NETWORK_PROTOCOL *on5 = MnpChild(services[0]);
  EFI_MANAGED_NETWORK_PROTOCOL *on6 = MnpChild(services[1]);
  ASSERT_NE(on5, nullptr);
  ASSERT_NE(on6, nullptr);
  ASSERT_EQ(SendMarked(on5, "tagged-5"), EFI_SUCCESS);
  ASSERT_EQ(SendMarked(on6, "tagged-6"), EFI_SUCCESS);
  // An untagged frame straight from the card.
  std::vector<uint8_t> plain = EthernetFrame(kBroadcast, kOurMac, 0x88B5, std::vector<uint8_t>(46, 0));
  std::memcpy(plain.data() + 14, "untagged", 8);
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = card_->protocol();
  // Goes past the managed network driver, so no tag is added. The header size of 0 says that the
  // buffer already holds a complete Ethernet header.
  ASSERT_EQ(snp->Transmit(snp, 0, plain.size(), plain.data(), nullptr, nullptr, nullptr), EFI_SUCCESS);
  Pump([] { return false; }, 300);
  std::vector<netpeers::Frame> frames = capture->Stop();
  EXPECT_TRUE(HasMarker(frames, "tagged-5"));
  // The access port belongs to VLAN 5 alone, so neither the VLAN 6 frame nor the untagged one may
  // come out of it.
  EXPECT_FALSE(HasMarker(frames, "tagged-6"));
  EXPECT_FALSE(HasMarker(frames, "untagged"));
  // The access port hands VLAN 5 frames on untagged.
  for (const auto &frame : frames) EXPECT_NE(frame[12], 0x81);
}

}  // namespace
}  // namespace nettest
