// DHCP4 over Managed Network against a scripted server on the in-process switch: the
// exchange and its messages as RFC 2131 has them, the callback events, the lease times,
// and the members' answers as the UEFI protocol defines them.
#include <cstring>
#include <string>

#include "dhcp_server.h"
#include "efi/protocol/dhcp4.h"
#include "network_drivers_machine.h"

namespace nettest {
namespace {

constexpr Mac kServerMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x20};
constexpr Ip kServerIp = {198, 51, 100, 1};
// Must equal the default of ScriptedDhcpServer::offer, because the tests compare the bound address
// and the REQUEST's option 50 with this constant.
constexpr Ip kOffered = {198, 51, 100, 146};

// What the callback saw, and what it answers.
struct CallbackLog {
  // Grows in step with states, one entry for each callback call. Tests index it and compare it
  // whole, so an extra or missing event shows up.
  std::vector<EFI_DHCP4_EVENT> events;
  std::vector<EFI_DHCP4_STATE> states;
  // Offers without option 17 are passed over, as an iSCSI initiator does.
  bool want_root_path = false;
  EFI_DHCP4_PROTOCOL *protocol = nullptr;
  // Logs the event before deciding, so offers it passes over are recorded too. EFI_SUCCESS lets
  // the driver go on, while EFI_NOT_READY tells it to keep waiting for another offer.
  static EFI_STATUS EFIAPI Callback(EFI_DHCP4_PROTOCOL *This, VOID *Context, EFI_DHCP4_STATE State,
                                    EFI_DHCP4_EVENT Event, EFI_DHCP4_PACKET *Packet, EFI_DHCP4_PACKET **) {
    auto *log = static_cast<CallbackLog *>(Context);
    log->events.push_back(Event);
    log->states.push_back(State);
    if (log->want_root_path && (Event == Dhcp4RcvdOffer || Event == Dhcp4SelectOffer)) {
      // Parse is called twice: a count of zero with no list must fail with EFI_BUFFER_TOO_SMALL
      // and leave the number of options in count, which then sizes the list for the second call.
      // An unexpected status becomes EFI_DEVICE_ERROR, so the test sees the failure.
      UINT32 count = 0;
      if (This->Parse(This, Packet, &count, nullptr) != EFI_BUFFER_TOO_SMALL) return EFI_DEVICE_ERROR;
      std::vector<EFI_DHCP4_PACKET_OPTION *> list(count);
      if (This->Parse(This, Packet, &count, list.data()) != EFI_SUCCESS) return EFI_DEVICE_ERROR;
      for (auto *option : list)
        if (option->OpCode == 17) return EFI_SUCCESS;
      return EFI_NOT_READY;
    }
    return EFI_SUCCESS;
  }
};

class Dhcp4Test : public NetworkDriversMachine {
 protected:
  void SetUp() override {
    NetworkDriversMachine::SetUp();
    Boot();
    // The server needs the booted core and its port, and its constructor hooks it into the core's
    // polling. From here on it can answer while the driver blocks inside a call.
    server_ = std::make_unique<ScriptedDhcpServer>(*core_, *peer_, kServerMac, kServerIp);
    child_ = CreateChild(card(), gEfiDhcp4ServiceBindingProtocolGuid);
    dhcp_ = Protocol<EFI_DHCP4_PROTOCOL>(child_, gEfiDhcp4ProtocolGuid);
    ASSERT_NE(dhcp_, nullptr);
  }
  void TearDown() override {
    // The server goes first: its destructor unhooks it from the core, and it holds plain
    // references to the core and the port, which must still exist at that moment.
    server_.reset();
    NetworkDriversMachine::TearDown();
  }
  // Configures the given child with one option, the parameter request list, and the logging
  // callback. The default list becomes the bytes 55, 4, 1, 3, 6, 17. With discover_tries at zero
  // the driver keeps its own tries and timeouts. Otherwise it must be 1 or 2, since timeouts_ has
  // two entries.
  EFI_STATUS Configure(EFI_DHCP4_PROTOCOL *dhcp, std::vector<uint8_t> request_list = {1, 3, 6, 17},
                       uint32_t discover_tries = 0) {
    option_.assign({55, static_cast<uint8_t>(request_list.size())});
    option_.insert(option_.end(), request_list.begin(), request_list.end());
    // Taken after the insert, which may move the vector's storage and leave an earlier pointer
    // dangling.
    options_[0] = reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(option_.data());
    EFI_DHCP4_CONFIG_DATA config{};
    config.OptionCount = 1;
    config.OptionList = options_;
    config.Dhcp4Callback = CallbackLog::Callback;
    config.CallbackContext = &log_;
    if (discover_tries) {
      config.DiscoverTryCount = discover_tries;
      config.DiscoverTimeout = timeouts_;
    }
    log_.protocol = dhcp;
    return dhcp->Configure(dhcp, &config);
  }
  // Asks the fixture's own child. A test with a second child has to call GetModeData on that one
  // itself.
  EFI_DHCP4_MODE_DATA Mode() {
    EFI_DHCP4_MODE_DATA mode{};
    EXPECT_EQ(dhcp_->GetModeData(dhcp_, &mode), EFI_SUCCESS);
    return mode;
  }
  // Steps the clock, the server answering between steps.
  void Serve(uint64_t milliseconds) {
    // Each round lets the server answer and then moves the clock 10 ms, given in units of 100 ns
    // (100000 x 100 ns). Serve(9000) is thus 900 rounds, and a value that is not a multiple of 10
    // rounds up.
    for (uint64_t i = 0; i < milliseconds; i += 10) {
      server_->Serve();
      core_->AdvanceClock(100000);
    }
  }
  // Returns copies in order of arrival, so a result outlives seen.clear(). The types used here are
  // 1 DISCOVER, 3 REQUEST, 7 RELEASE and 8 INFORM. It needs a live server_.
  std::vector<DhcpMessage> Seen(uint8_t type) {
    std::vector<DhcpMessage> out;
    for (const auto &m : server_->seen)
      if (m.type() == type) out.push_back(m);
    return out;
  }
  static Ip IpOf(const EFI_IPv4_ADDRESS &a) { return {a.Addr[0], a.Addr[1], a.Addr[2], a.Addr[3]}; }

  std::unique_ptr<ScriptedDhcpServer> server_;
  EFI_HANDLE child_ = nullptr;
  EFI_DHCP4_PROTOCOL *dhcp_ = nullptr;
  CallbackLog log_;
  // Backing bytes for the pointer in options_. Whoever refills this vector must set options_[0]
  // again.
  std::vector<uint8_t> option_;
  EFI_DHCP4_PACKET_OPTION *options_[1] = {};
  UINT32 timeouts_[2] = {1, 2};
};

TEST_F(Dhcp4Test, StartRunsDiscoverOfferRequestAckAndBinds) {
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  EXPECT_EQ(Mode().State, Dhcp4Init);
  // Without an event Start blocks until the process ends. The server's replies come from its poll
  // hook, so no Serve() call is needed before looking at the result.
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);

  auto discovers = Seen(1), requests = Seen(3);
  ASSERT_EQ(discovers.size(), 1u);
  ASSERT_EQ(requests.size(), 1u);
  const DhcpMessage &d = discovers[0];
  EXPECT_EQ(d.eth_to, kBroadcast);
  EXPECT_EQ(d.eth_from, kOurMac);
  EXPECT_EQ(d.ip_from, (Ip{0, 0, 0, 0}));
  EXPECT_EQ(d.ip_to, (Ip{255, 255, 255, 255}));
  EXPECT_EQ(d.port_from, 68);
  EXPECT_TRUE(d.checksums_ok);
  EXPECT_EQ(d.chaddr, kOurMac);
  EXPECT_EQ(d.options.at(55), (std::vector<uint8_t>{1, 3, 6, 17}));
  // No ClientAddress was configured, so the DISCOVER must not ask for a particular address.
  EXPECT_EQ(d.options.count(50), 0u);
  // RFC 2131 4.3.2: the REQUEST of SELECTING names the offer and its server, ciaddr zero.
  const DhcpMessage &r = requests[0];
  EXPECT_EQ(r.xid, d.xid);
  EXPECT_EQ(r.ciaddr, (Ip{0, 0, 0, 0}));
  EXPECT_EQ(r.options.at(50), (std::vector<uint8_t>(kOffered.begin(), kOffered.end())));
  EXPECT_EQ(r.options.at(54), (std::vector<uint8_t>(kServerIp.begin(), kServerIp.end())));
  EXPECT_EQ(r.options.at(55), (std::vector<uint8_t>{1, 3, 6, 17}));
  EXPECT_TRUE(r.checksums_ok);

  EFI_DHCP4_MODE_DATA mode = Mode();
  EXPECT_EQ(mode.State, Dhcp4Bound);
  EXPECT_EQ(IpOf(mode.ClientAddress), kOffered);
  EXPECT_EQ(IpOf(mode.ServerAddress), kServerIp);
  EXPECT_EQ(IpOf(mode.RouterAddress), (Ip{198, 51, 100, 1}));
  EXPECT_EQ(IpOf(mode.SubnetMask), (Ip{255, 255, 255, 0}));
  EXPECT_EQ(mode.LeaseTime, 3600u);
  ASSERT_NE(mode.ReplyPacket, nullptr);
  EXPECT_EQ(std::memcmp(mode.ClientMacAddress.Addr, kOurMac.data(), 6), 0);

  // The whole sequence is compared: an offer is reported once on arrival and again when it is
  // selected, before the REQUEST goes out.
  std::vector<EFI_DHCP4_EVENT> expected = {Dhcp4SendDiscover, Dhcp4RcvdOffer, Dhcp4SelectOffer,
                                           Dhcp4SendRequest,  Dhcp4RcvdAck,   Dhcp4BoundCompleted};
  EXPECT_EQ(log_.events, expected);
}

TEST_F(Dhcp4Test, ParseListsTheReplyOptionsAfterAskingForRoom) {
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  EFI_DHCP4_PACKET *reply = Mode().ReplyPacket;
  UINT32 count = 0;
  ASSERT_EQ(dhcp_->Parse(dhcp_, reply, &count, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 7u);  // 53, 54, 51, 1, 3, 6, 17
  std::vector<EFI_DHCP4_PACKET_OPTION *> list(count);
  ASSERT_EQ(dhcp_->Parse(dhcp_, reply, &count, list.data()), EFI_SUCCESS);
  std::string root;
  for (auto *option : list)
    if (option->OpCode == 17) root.assign(reinterpret_cast<char *>(option->Data), option->Length);
  EXPECT_EQ(root, "iscsi:198.51.100.1::3260:1:iqn.2026-12.test:disk");
  // The list keeps the order in which the server's Options() wrote them, so index 5 is option 6.
  // Its 8 bytes are two IPv4 addresses.
  EXPECT_EQ(list[5]->OpCode, 6);
  EXPECT_EQ(list[5]->Length, 8);
}

TEST_F(Dhcp4Test, AnOfferTheCallbackPassesOverIsNotRequested) {
  // The server now leaves option 17 out of its offers, and the callback answers EFI_NOT_READY to
  // each of them.
  server_->with_root_path = false;
  log_.want_root_path = true;
  // Two tries with timeouts of 1 and 2 seconds, which is why exactly two DISCOVERs are expected
  // below.
  ASSERT_EQ(Configure(dhcp_, {1, 3, 6, 17}, 2), EFI_SUCCESS);
  // The only server's offers lack option 17: no REQUEST, and the process gives up.
  EXPECT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_TIMEOUT);
  EXPECT_EQ(Seen(1).size(), 2u);
  EXPECT_EQ(Seen(3).size(), 0u);
  EXPECT_EQ(Mode().State, Dhcp4Init);
  EXPECT_EQ(log_.events.back(), Dhcp4Fail);
}

TEST_F(Dhcp4Test, NoServerMeansEveryDiscoverTryThenTimeout) {
  // The server stays silent but still records what it receives, so the tries can be counted.
  server_->answer_discover = false;
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  // Default tries 4, 8, 16 and 32 seconds apart.
  EXPECT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_TIMEOUT);
  auto discovers = Seen(1);
  ASSERT_EQ(discovers.size(), 4u);
  // Repeated DISCOVERs belong to one transaction and must keep its xid. Contrast the NAK test,
  // where a restart draws a new one.
  for (const auto &d : discovers) EXPECT_EQ(d.xid, discovers[0].xid);
  EXPECT_EQ(Mode().State, Dhcp4Init);
}

TEST_F(Dhcp4Test, AsyncStartSignalsItsEventWhenBound) {
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  CountedEvent done(bs());
  // With an event Start returns at once, leaving the process in Dhcp4Selecting. The exchange then
  // advances as Serve() steps the clock.
  ASSERT_EQ(dhcp_->Start(dhcp_, done.get()), EFI_SUCCESS);
  EXPECT_EQ(Mode().State, Dhcp4Selecting);
  EXPECT_EQ(dhcp_->Start(dhcp_, done.get()), EFI_ALREADY_STARTED);
  Serve(100);
  // Exactly one signal, although the refused second Start was handed the same event.
  EXPECT_EQ(done.count(), 1);
  EXPECT_EQ(Mode().State, Dhcp4Bound);
}

TEST_F(Dhcp4Test, NakSendsTheClientBackToDiscovery) {
  // The first REQUEST is refused and the counter drops to zero, so the REQUEST of the second round
  // is acknowledged.
  server_->nak_requests = 1;
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  CountedEvent done(bs());
  ASSERT_EQ(dhcp_->Start(dhcp_, done.get()), EFI_SUCCESS);
  Serve(200);
  // Events 0 to 3 are SendDiscover, RcvdOffer, SelectOffer and SendRequest, so the refusal is the
  // fifth entry.
  EXPECT_EQ(log_.events[4], Dhcp4RcvdNak);
  EXPECT_EQ(Seen(1).size(), 2u);
  EXPECT_NE(Seen(1)[0].xid, Seen(1)[1].xid);
  EXPECT_EQ(Mode().State, Dhcp4Bound);
  // The NAK does not complete the Start: one signal covers both rounds.
  EXPECT_EQ(done.count(), 1);
}

TEST_F(Dhcp4Test, RenewalAtT1IsUnicastToTheServerWithCiaddr) {
  server_->lease = 20;  // T1 10 s, T2 17.5 s
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  // Drops the REQUEST of the first exchange, so what is counted below comes from renewal alone.
  server_->seen.clear();
  Serve(9000);
  EXPECT_TRUE(Seen(3).empty());
  // Brings the time since binding to 10.2 s, just past T1. The server answers, so a single REQUEST
  // is expected and the state is back at Dhcp4Bound.
  Serve(1200);
  auto requests = Seen(3);
  ASSERT_EQ(requests.size(), 1u);
  const DhcpMessage &r = requests[0];
  EXPECT_EQ(r.eth_to, kServerMac);
  EXPECT_EQ(r.ip_to, kServerIp);
  EXPECT_EQ(r.ip_from, kOffered);
  EXPECT_EQ(r.ciaddr, kOffered);
  EXPECT_EQ(r.options.count(50), 0u);  // RFC 2131 4.3.2: RENEWING names neither
  EXPECT_EQ(r.options.count(54), 0u);
  EXPECT_EQ(Mode().State, Dhcp4Bound);
}

TEST_F(Dhcp4Test, WithoutAnswerTheLeaseRebindsAtT2AndIsLostAtItsEnd) {
  server_->lease = 20;
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  // Silenced only after Start, because the client must first hold a lease to lose.
  server_->answer_request = false;
  server_->seen.clear();
  // 12 s lies between T1 at 10 s and T2 at 17.5 s.
  Serve(12000);
  EXPECT_EQ(Mode().State, Dhcp4Renewing);
  // 18 s in total, past T2. The client now gives up on its own server, so the latest REQUEST must
  // be broadcast, still carrying the leased address in ciaddr.
  Serve(6000);
  EXPECT_EQ(Mode().State, Dhcp4Rebinding);
  auto requests = Seen(3);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().eth_to, kBroadcast);
  EXPECT_EQ(requests.back().ciaddr, kOffered);
  // 21 s in total, past the 20 s lease.
  Serve(3000);
  EXPECT_EQ(Mode().State, Dhcp4Init);
  EXPECT_EQ(log_.events.back(), Dhcp4AddressLost);
}

TEST_F(Dhcp4Test, RenewRebindAnsweredOrNot) {
  // Two different refusals: EFI_NOT_STARTED before the child is configured, and EFI_ACCESS_DENIED
  // once it is configured but holds no lease.
  ASSERT_EQ(dhcp_->RenewRebind(dhcp_, FALSE, nullptr), EFI_NOT_STARTED);
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  EXPECT_EQ(dhcp_->RenewRebind(dhcp_, FALSE, nullptr), EFI_ACCESS_DENIED);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  server_->seen.clear();
  // FALSE asks for a renewal, sent to the leasing server alone, and TRUE for a rebind, sent by
  // broadcast. The null event makes each call wait for its outcome.
  EXPECT_EQ(dhcp_->RenewRebind(dhcp_, FALSE, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Seen(3).size(), 1u);
  EXPECT_EQ(Seen(3)[0].eth_to, kServerMac);
  EXPECT_EQ(dhcp_->RenewRebind(dhcp_, TRUE, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Seen(3).size(), 2u);
  EXPECT_EQ(Seen(3)[1].eth_to, kBroadcast);
  server_->answer_request = false;
  EXPECT_EQ(dhcp_->RenewRebind(dhcp_, FALSE, nullptr), EFI_TIMEOUT);
  EXPECT_EQ(Mode().State, Dhcp4Bound);  // the lease it had stands
}

TEST_F(Dhcp4Test, ReleaseTellsTheServerAndReturnsToInit) {
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  server_->seen.clear();
  ASSERT_EQ(dhcp_->Release(dhcp_), EFI_SUCCESS);
  // A RELEASE has no reply, so Release does not wait for the server. This call collects the frame
  // if it is still queued at the port.
  server_->Serve();
  auto releases = Seen(7);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].ciaddr, kOffered);
  EXPECT_EQ(releases[0].eth_to, kServerMac);
  EXPECT_EQ(releases[0].options.at(54), (std::vector<uint8_t>(kServerIp.begin(), kServerIp.end())));
  EFI_DHCP4_MODE_DATA mode = Mode();
  EXPECT_EQ(mode.State, Dhcp4Init);
  EXPECT_EQ(IpOf(mode.ClientAddress), (Ip{0, 0, 0, 0}));
  EXPECT_EQ(mode.ReplyPacket, nullptr);
}

TEST_F(Dhcp4Test, InitRebootAsksForTheConfiguredAddress) {
  // Built by hand because the Configure helper cannot set ClientAddress. The bytes are option 55,
  // length 1, asking for option 1. No callback is set, so log_ stays empty.
  option_.assign({55, 1, 1});
  options_[0] = reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(option_.data());
  EFI_DHCP4_CONFIG_DATA config{};
  config.OptionCount = 1;
  config.OptionList = options_;
  // The same address as kOffered. A configured client address makes the process start in
  // Dhcp4InitReboot and go straight to a REQUEST, without a DISCOVER.
  config.ClientAddress = {{198, 51, 100, 146}};
  ASSERT_EQ(dhcp_->Configure(dhcp_, &config), EFI_SUCCESS);
  EXPECT_EQ(Mode().State, Dhcp4InitReboot);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(Seen(1).empty());
  ASSERT_EQ(Seen(3).size(), 1u);
  EXPECT_EQ(Seen(3)[0].options.at(50), (std::vector<uint8_t>(kOffered.begin(), kOffered.end())));
  // The client is confirming an address, not choosing among offers, so no server identifier may
  // appear.
  EXPECT_EQ(Seen(3)[0].options.count(54), 0u);
  EXPECT_EQ(Mode().State, Dhcp4Bound);
}

TEST_F(Dhcp4Test, OneChildRunsTheProcessAndStopEndsIt) {
  EFI_HANDLE other_child = CreateChild(card(), gEfiDhcp4ServiceBindingProtocolGuid);
  auto *other = Protocol<EFI_DHCP4_PROTOCOL>(other_child, gEfiDhcp4ProtocolGuid);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_NOT_STARTED);
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  // The children of one card share a single DHCP process. While the first child owns it, the other
  // can neither configure nor start it, but can read its state.
  EXPECT_EQ(Configure(other), EFI_ALREADY_STARTED);
  EXPECT_EQ(other->Start(other, nullptr), EFI_ALREADY_STARTED);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  EFI_DHCP4_MODE_DATA seen_by_other{};
  ASSERT_EQ(other->GetModeData(other, &seen_by_other), EFI_SUCCESS);
  EXPECT_EQ(seen_by_other.State, Dhcp4Bound);
  ASSERT_EQ(dhcp_->Stop(dhcp_), EFI_SUCCESS);
  EXPECT_EQ(Mode().State, Dhcp4Stopped);
  // Stop drops the configuration as well, so the former owner has to configure again before it can
  // start.
  EXPECT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_NOT_STARTED);
  // Stopped, the process may pass to another child.
  EXPECT_EQ(Configure(other), EFI_SUCCESS);
  EXPECT_EQ(DestroyChild(card(), gEfiDhcp4ServiceBindingProtocolGuid, other_child), EFI_SUCCESS);
}

TEST_F(Dhcp4Test, ConfigureRefusesBadData) {
  EFI_DHCP4_CONFIG_DATA config{};
  // Each case breaks one rule, with config cleared in between. Here two tries are announced
  // without a timeout list.
  config.DiscoverTryCount = 2;
  EXPECT_EQ(dhcp_->Configure(dhcp_, &config), EFI_INVALID_PARAMETER);
  config = {};
  // One option is counted but OptionList is null.
  config.OptionCount = 1;
  EXPECT_EQ(dhcp_->Configure(dhcp_, &config), EFI_INVALID_PARAMETER);
  config = {};
  // A multicast address cannot be a client's own.
  config.ClientAddress = {{224, 0, 0, 1}};
  EXPECT_EQ(dhcp_->Configure(dhcp_, &config), EFI_INVALID_PARAMETER);
  EXPECT_EQ(dhcp_->Configure(nullptr, &config), EFI_INVALID_PARAMETER);
}

// A message with options in its file field through option 52 (RFC 2132 9.3).
std::vector<uint8_t> OverloadedPacket() {
  // 8 bytes for the Size and Length fields, then 240 for the 236-byte fixed header and the 4-byte
  // cookie. The offsets below therefore start with 8.
  std::vector<uint8_t> packet(8 + 240, 0);
  packet[8] = 2;
  packet[8 + 236] = 99, packet[8 + 237] = 130, packet[8 + 238] = 83, packet[8 + 239] = 99;
  // Message type 5, then option 52 with value 1, which says the file field holds options too, then
  // a pad byte and the end mark.
  packet.insert(packet.end(), {53, 1, 5, 52, 1, 1, 0, 255});
  // The file field starts at 108 in the header: 44 bytes up to the server name, plus its 64.
  size_t file = 8 + 108;
  const uint8_t in_file[] = {15, 4, 't', 'e', 's', 't', 255};
  std::memcpy(&packet[file], in_file, sizeof in_file);
  // Both length fields leave out their own 8 bytes: the vector holds 256, so each says 248.
  uint32_t length = static_cast<uint32_t>(packet.size() - 8);
  std::memcpy(&packet[0], &length, 4);
  std::memcpy(&packet[4], &length, 4);
  return packet;
}

TEST_F(Dhcp4Test, ParseReadsOverloadedFieldsAndRefusesBrokenOptions) {
  std::vector<uint8_t> bytes = OverloadedPacket();
  auto *packet = reinterpret_cast<EFI_DHCP4_PACKET *>(bytes.data());
  EFI_DHCP4_PACKET_OPTION *list[4] = {};
  UINT32 count = 4;
  ASSERT_EQ(dhcp_->Parse(dhcp_, packet, &count, list), EFI_SUCCESS);
  // The options field is read first and the file field after it, giving 53, 52, 15. Pad and end
  // bytes are not counted.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(list[0]->OpCode, 53);
  EXPECT_EQ(list[1]->OpCode, 52);
  EXPECT_EQ(list[2]->OpCode, 15);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(list[2]->Data), 4), "test");
  // An option whose length runs past the field.
  bytes[8 + 240 + 4] = 200;
  // The changed byte is the length of option 52, at index 4 after 53, 1, 5, 52. The count is both
  // input and output, so it is set back to the list's room.
  count = 4;
  EXPECT_EQ(dhcp_->Parse(dhcp_, packet, &count, list), EFI_INVALID_PARAMETER);
  bytes = OverloadedPacket();
  // The assignment can replace the vector's storage, so the pointer is taken again.
  packet = reinterpret_cast<EFI_DHCP4_PACKET *>(bytes.data());
  bytes[8 + 236] = 0;  // no cookie
  EXPECT_EQ(dhcp_->Parse(dhcp_, packet, &count, list), EFI_INVALID_PARAMETER);
}

TEST_F(Dhcp4Test, BuildDeletesReplacesAndAppendsOptions) {
  std::vector<uint8_t> bytes = OverloadedPacket();
  auto *seed = reinterpret_cast<EFI_DHCP4_PACKET *>(bytes.data());
  UINT8 remove[] = {53};
  std::vector<uint8_t> hostname = {12, 3, 'a', 'b', 'c'}, file_option = {15, 2, 'x', 'y'};
  EFI_DHCP4_PACKET_OPTION *append[] = {reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(hostname.data()),
                                       reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(file_option.data())};
  EFI_DHCP4_PACKET *built = nullptr;
  // Option 53 is deleted and 12 is new, while 15 already exists in the seed's file field and must
  // be replaced, not doubled.
  ASSERT_EQ(dhcp_->Build(dhcp_, seed, 1, remove, 2, append, &built), EFI_SUCCESS);
  ASSERT_NE(built, nullptr);
  EFI_DHCP4_PACKET_OPTION *list[8] = {};
  UINT32 count = 8;
  ASSERT_EQ(dhcp_->Parse(dhcp_, built, &count, list), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);  // 53 deleted, 52 folded away, 15 replaced
  EXPECT_EQ(list[0]->OpCode, 12);
  EXPECT_EQ(list[1]->OpCode, 15);
  EXPECT_EQ(list[1]->Length, 2);
  // The rebuilt options sit in the options field, so the file field must be empty. The rest of the
  // header, such as OpCode 2, comes from the seed.
  EXPECT_EQ(built->Dhcp4.Header.BootFileName[0], 0);
  EXPECT_EQ(built->Dhcp4.Header.OpCode, 2);
  // Build allocates the packet from pool and the caller owns it.
  bs()->FreePool(built);
  EXPECT_EQ(dhcp_->Build(dhcp_, nullptr, 0, nullptr, 0, nullptr, &built), EFI_INVALID_PARAMETER);
}

TEST_F(Dhcp4Test, TransmitReceiveCollectsTheAnswersToItsXid) {
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  ASSERT_EQ(dhcp_->Start(dhcp_, nullptr), EFI_SUCCESS);
  // A DHCPINFORM from the leased address (RFC 2131 3.4).
  std::vector<uint8_t> bytes(8 + 240, 0);
  auto *packet = reinterpret_cast<EFI_DHCP4_PACKET *>(bytes.data());
  packet->Dhcp4.Header.OpCode = 1;
  packet->Dhcp4.Header.HwType = 1;
  packet->Dhcp4.Header.HwAddrLen = 6;
  // Stored in host order, so on a little-endian machine the wire carries 12 34 56 78. The server
  // echoes the same four bytes, and the comparison below holds without swapping.
  packet->Dhcp4.Header.Xid = 0x78563412;
  packet->Dhcp4.Header.ClientAddr = {{198, 51, 100, 146}};
  std::memcpy(packet->Dhcp4.Header.ClientHwAddr, kOurMac.data(), 6);
  bytes[8 + 236] = 99, bytes[8 + 237] = 130, bytes[8 + 238] = 83, bytes[8 + 239] = 99;
  bytes.insert(bytes.end(), {53, 1, 8, 255});
  // The insert may have moved the bytes, so the pointer must be renewed before the lengths are
  // written: 252 - 8 = 244 in both.
  packet = reinterpret_cast<EFI_DHCP4_PACKET *>(bytes.data());
  packet->Size = packet->Length = static_cast<UINT32>(bytes.size() - 8);
  EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN token{};
  token.RemoteAddress = {{198, 51, 100, 1}};
  token.TimeoutValue = 2;
  token.Packet = packet;
  // The token has no completion event, so the call blocks while it gathers responses, with a
  // timeout of 2 seconds.
  ASSERT_EQ(dhcp_->TransmitReceive(dhcp_, &token), EFI_SUCCESS);
  EXPECT_EQ(token.Status, EFI_SUCCESS);
  ASSERT_EQ(token.ResponseCount, 1u);
  EXPECT_EQ(token.ResponseList->Dhcp4.Header.Xid, 0x78563412u);
  auto informs = Seen(8);
  ASSERT_EQ(informs.size(), 1u);
  EXPECT_EQ(informs[0].eth_to, kServerMac);
  EXPECT_EQ(informs[0].ip_from, kOffered);
  // The response list is pool memory that the caller must free, and the token is cleared right
  // after.
  bs()->FreePool(token.ResponseList);
  // Nobody answers a datagram to a silent address.
  token = {};
  token.RemoteAddress = {{198, 51, 100, 99}};
  token.TimeoutValue = 1;
  packet->Dhcp4.Header.Xid = 0x11111111;
  token.Packet = packet;
  // From here on Seen() and Serve() must not be called, as both use server_. The reset in TearDown
  // then finds it empty, which is harmless.
  server_.reset();
  EXPECT_EQ(dhcp_->TransmitReceive(dhcp_, &token), EFI_TIMEOUT);
  EXPECT_EQ(token.ResponseCount, 0u);
}

TEST_F(Dhcp4Test, DestroyingTheOwnerEndsTheProcess) {
  ASSERT_EQ(Configure(dhcp_), EFI_SUCCESS);
  CountedEvent done(bs());
  ASSERT_EQ(dhcp_->Start(dhcp_, done.get()), EFI_SUCCESS);
  ASSERT_EQ(DestroyChild(card(), gEfiDhcp4ServiceBindingProtocolGuid, child_), EFI_SUCCESS);
  // The pending Start has to complete even though its child is gone, or its caller would wait
  // forever.
  EXPECT_EQ(done.count(), 1);
  // Lets replies and timers left from the interrupted exchange run their course before a fresh
  // child looks at the state.
  Serve(200);
  EFI_HANDLE fresh = CreateChild(card(), gEfiDhcp4ServiceBindingProtocolGuid);
  auto *dhcp = Protocol<EFI_DHCP4_PROTOCOL>(fresh, gEfiDhcp4ProtocolGuid);
  EFI_DHCP4_MODE_DATA mode{};
  ASSERT_EQ(dhcp->GetModeData(dhcp, &mode), EFI_SUCCESS);
  EXPECT_EQ(mode.State, Dhcp4Stopped);
}

}  // namespace
}  // namespace nettest
