/*
 * Gives the tests a peer on the wire and IPv4 children of the driver to work with. A test boots
 * the driver first, takes a child and then advances time itself: PeerRun steps the machine's clock
 * and plays the peer, while Pump also lets real time pass, for peers that are real processes.
 * ReceiveSlot holds one receive token and the buffer that arrives with it, which goes back to the
 * driver through Recycle.
 */
#include "routelle_machine.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace nettest {

void RoutelleMachine::BootRoutelle(std::unique_ptr<host::NetworkLink> link) {
  Boot(std::move(link), {ROUTELLE_IMAGE});
}

EFI_IP4_PROTOCOL *RoutelleMachine::Ip4Child(EFI_HANDLE *handle) {
  EFI_HANDLE child = CreateChild(card(), gEfiIp4ServiceBindingProtocolGuid);
  if (handle) *handle = child;
  return child ? Protocol<EFI_IP4_PROTOCOL>(child, gEfiIp4ProtocolGuid) : nullptr;
}

EFI_IP4_CONFIG_DATA RoutelleMachine::StationConfig(const Ip &ip, const Ip &mask, uint8_t protocol) {
  EFI_IP4_CONFIG_DATA config{};
  config.DefaultProtocol = protocol;
  config.AcceptBroadcast = TRUE;
  std::memcpy(config.StationAddress.Addr, ip.data(), 4);
  std::memcpy(config.SubnetMask.Addr, mask.data(), 4);
  config.TimeToLive = 64;
  return config;
}

// A failed Configure is only recorded by EXPECT_EQ and the child is returned all the same, so
// non-null means created, not configured.
EFI_IP4_PROTOCOL *RoutelleMachine::ConfiguredChild(uint8_t protocol, EFI_HANDLE *handle) {
  EFI_IP4_PROTOCOL *ip4 = Ip4Child(handle);
  if (!ip4) return nullptr;
  EFI_IP4_CONFIG_DATA config = StationConfig(kOurIp, kMask24, protocol);
  EXPECT_EQ(ip4->Configure(ip4, &config), EFI_SUCCESS);
  return ip4;
}

// Works in steps of 10 ms, so 25 runs as 30 and 0 runs nothing. ARP requests for kPeerIp are
// answered between steps, so packets waiting for that answer can go out within the same call.
std::vector<Ipv4View> RoutelleMachine::PeerRun(uint64_t milliseconds) {
  std::vector<Ipv4View> seen;
  for (uint64_t at = 0; at < milliseconds; at += 10) {
    Run(10);
    for (const auto &frame : PeerFrames()) {
      if (auto arp = ParseArpFrame(frame)) {
        if (arp->operation == 1 && arp->target_ip == kPeerIp) {
          ++arp_requests_;
          PeerSend(EthernetFrame(arp->sender_mac, kPeerMac, 0x0806,
                                 ArpPacket(2, kPeerMac, kPeerIp, arp->sender_mac, arp->sender_ip)));
        }
      } else if (auto ip = ParseIpv4Frame(frame)) {
        seen.push_back(*ip);
      }
    }
  }
  return seen;
}

void RoutelleMachine::PeerSendIpv4(const Ipv4Fields &fields, const std::vector<uint8_t> &payload) {
  PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0800, Ipv4Packet(fields, payload)));
}

ReceiveSlot::~ReceiveSlot() {
  // With no completion yet, the driver may still hold the token. This body runs before the members
  // are destroyed, while the token and its event still exist.
  if (done.count() == 0) ip4->Cancel(ip4, &token);
  Recycle();
}

void ReceiveSlot::Recycle() {
  if (token.Packet.RxData) bs->SignalEvent(token.Packet.RxData->RecycleSignal);
  // Makes a second Recycle, such as the destructor's, do nothing.
  token.Packet.RxData = nullptr;
}

// Each round moves the machine 10 ms and sleeps at least 200 microseconds, so 300 real ms cover at
// most 15 seconds of its time. The check after the loop catches a condition met right at the
// deadline.
bool RoutelleMachine::Pump(const std::function<bool()> &done, int real_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    Run(10);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}

int RoutelleMachine::RunWhilePumping(netpeers::Namespace &ns, const std::vector<std::string> &argv,
                                     std::string *output, int real_ms) {
  netpeers::TempFolder folder;
  std::string file = folder.path() + "/output";
  std::string error;
  auto process = ns.Spawn(argv, file, &error);
  EXPECT_TRUE(process) << error;
  if (!process) return -1;
  // The machine answers the process only while its clock is run, so a plain wait here would leave
  // the process without replies.
  Pump([&] { return !process->Running(); }, real_ms);
  int status = process->Stop(SIGKILL);
  if (output) *output = ReadFile(file);
  return status;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Copies the fragments in table order. A token that is pending or recycled gives an empty result,
// so call this before Recycle.
std::vector<uint8_t> ReceiveSlot::Data() const {
  std::vector<uint8_t> data;
  const EFI_IP4_RECEIVE_DATA *rx = token.Packet.RxData;
  if (!rx) return data;
  for (UINT32 i = 0; i < rx->FragmentCount; ++i) {
    auto *bytes = static_cast<const uint8_t *>(rx->FragmentTable[i].FragmentBuffer);
    data.insert(data.end(), bytes, bytes + rx->FragmentTable[i].FragmentLength);
  }
  return data;
}

}  // namespace nettest
