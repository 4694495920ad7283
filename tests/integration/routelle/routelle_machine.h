// The network machine with Routelle loaded, a peer on the switch that answers ARP for
// its address, and helpers for IPv4 children.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "efi/protocol/ip4.h"
#include "ipv4_frames.h"
#include "network_peers.h"
#include "network_drivers_machine.h"

namespace nettest {

inline constexpr Ip kOurIp = {198, 51, 100, 2};
inline constexpr Ip kPeerIp = {198, 51, 100, 1};
inline constexpr Ip kMask24 = {255, 255, 255, 0};

class RoutelleMachine : public NetworkDriversMachine {
 protected:
  void BootRoutelle(std::unique_ptr<host::NetworkLink> link = nullptr);
  // A new child of the card's IPv4 service binding.
  EFI_IP4_PROTOCOL *Ip4Child(EFI_HANDLE *handle = nullptr);
  static EFI_IP4_CONFIG_DATA StationConfig(const Ip &ip, const Ip &mask, uint8_t protocol = 17);
  // A child configured with our address; protocol 17 unless told otherwise.
  EFI_IP4_PROTOCOL *ConfiguredChild(uint8_t protocol = 17, EFI_HANDLE *handle = nullptr);
  // Lets the clock run while the peer answers ARP for its address; the IPv4 frames it saw.
  std::vector<Ipv4View> PeerRun(uint64_t milliseconds);
  void PeerSendIpv4(const Ipv4Fields &fields, const std::vector<uint8_t> &payload);
  // Lets the machine's clock and the real one run until done() or the real time is up.
  bool Pump(const std::function<bool()> &done, int real_ms = 5000);
  // Runs argv in the namespace while the machine runs; its exit status and output.
  int RunWhilePumping(netpeers::Namespace &ns, const std::vector<std::string> &argv, std::string *output,
                      int real_ms = 20000);

  int arp_requests_ = 0;
};

std::string ReadFile(const std::string &path);

// A receive token with its event. When it goes, a pending token is cancelled and
// received data is given back, so the driver never writes into a dead token.
struct ReceiveSlot {
  ReceiveSlot(EFI_BOOT_SERVICES *bs, EFI_IP4_PROTOCOL *ip4) : bs(bs), ip4(ip4), done(bs) { token.Event = done.get(); }
  ~ReceiveSlot();
  EFI_STATUS Receive() { return ip4->Receive(ip4, &token); }
  // Gives the received data back and makes the token ready for another receive.
  void Recycle();
  EFI_BOOT_SERVICES *bs;
  EFI_IP4_PROTOCOL *ip4;
  CountedEvent done;
  EFI_IP4_COMPLETION_TOKEN token{};
  // The data the token got, fragments joined.
  std::vector<uint8_t> Data() const;
};

}  // namespace nettest
