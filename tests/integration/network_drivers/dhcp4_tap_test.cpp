// DHCP4 against dnsmasq in a network namespace, over a TAP: the lease, the options our
// drivers read, and renewal and release as dnsmasq's lease file records them. Needs root;
// skipped with the reason without it.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "efi/protocol/arp.h"
#include "efi/protocol/dhcp4.h"
#include "network_drivers_machine.h"
#include "network_peers.h"

namespace nettest {
namespace {

// Takes one lease from a real dnsmasq through its whole life and checks each step from both ends:
// the driver's mode data and reply packet, and the lease file and log that dnsmasq writes. The
// server runs in its own network namespace and the machine's card is joined to it by a TAP, so the
// address, the server and the link must be set up in that order before the boot. The files are
// read afresh on each look, and one that does not exist yet reads as empty text.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Dhcp4TapTest : public NetworkDriversMachine {
 protected:
  void SetUp() override {
    // Checked before the machine is set up. A skip leaves the test body out, but TearDown still
    // runs, so it has to cope with members that were never filled.
    std::string why = netpeers::WhyNotRunnable();
    if (!why.empty()) GTEST_SKIP() << why;
    NetworkDriversMachine::SetUp();
  }
  // Takes things down in reverse: the machine that holds the TAP, then the server, then the
  // namespace it runs in.
  void TearDown() override {
    NetworkDriversMachine::TearDown();
    dnsmasq_.reset();
    ns_.reset();
  }
  // The lease file's line for our card, once it has one (or "" after a few seconds).
  std::string LeaseLine(bool want_present) {
    // Polls for about 3 s, because dnsmasq updates the file in its own time. When waiting for the
    // line to go, a timeout returns text that cannot be mistaken for the empty string meaning
    // success.
    for (int i = 0; i < 300; ++i) {
      std::string leases = ReadFile(folder_.path() + "/leases");
      size_t at = leases.find("02:00:00:00:00:10");
      if ((at != std::string::npos) == want_present) {
        if (!want_present) return "";
        size_t begin = leases.rfind('\n', at);
        // The line starts after the newline before the match, or at 0 when it is the first in the
        // file.
        begin = begin == std::string::npos ? 0 : begin + 1;
        return leases.substr(begin, leases.find('\n', at) - begin);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return want_present ? "" : "still there";
  }

  netpeers::TempFolder folder_;
  std::unique_ptr<netpeers::Namespace> ns_;
  std::unique_ptr<netpeers::Process> dnsmasq_;
};

TEST_F(Dhcp4TapTest, DnsmasqLeasesRenewsAndReleases) {
  std::string error;
  ns_ = netpeers::Namespace::Create(&error);
  ASSERT_TRUE(ns_) << error;
  ASSERT_TRUE(ns_->AddTap("nptap0", &error)) << error;
  ASSERT_TRUE(ns_->Ip({"addr", "add", "198.51.100.1/24", "dev", "nptap0"}, &error)) << error;
  // An empty configuration keeps the host's own settings out, port 0 turns DNS off, and no ping
  // avoids a delay before the offer. Option 17 is forced because the client's request list below
  // does not name it, and dnsmasq otherwise sends only what is asked for.
  dnsmasq_ = ns_->Spawn({"dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--user=root", "--group=root",
                         "--port=0", "--no-ping", "--interface=nptap0", "--bind-interfaces", "--except-interface=lo",
                         "--dhcp-range=198.51.100.100,198.51.100.150,255.255.255.0,1h",
                         "--dhcp-option=3,198.51.100.1", "--dhcp-option=6,198.51.100.53,198.51.100.54",
                         "--dhcp-option-force=17,iscsi:198.51.100.1::3260:1:iqn.2026-12.test:disk",
                         "--dhcp-leasefile=" + folder_.path() + "/leases", "--log-dhcp", "--log-facility=-"},
                        folder_.path() + "/dnsmasq.log", &error);
  ASSERT_TRUE(dnsmasq_) << error;
  auto link = host::OpenTapInNamespace(ns_->name(), "nptap0", &error);
  ASSERT_TRUE(link) << error;
  Boot(std::move(link));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // dnsmasq binds its port

  EFI_HANDLE child = CreateChild(card(), gEfiDhcp4ServiceBindingProtocolGuid);
  auto *dhcp = Protocol<EFI_DHCP4_PROTOCOL>(child, gEfiDhcp4ProtocolGuid);
  ASSERT_NE(dhcp, nullptr);
  // A raw option: code 55, the parameter request list, then its length 3, then the wanted codes
  // for subnet mask, router and DNS servers.
  uint8_t request_list[] = {55, 3, 1, 3, 6};
  EFI_DHCP4_PACKET_OPTION *options[] = {reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(request_list)};
  EFI_DHCP4_CONFIG_DATA config{};
  config.OptionCount = 1;
  config.OptionList = options;
  ASSERT_EQ(dhcp->Configure(dhcp, &config), EFI_SUCCESS);
  // Without a completion event Start returns only when the exchange is over, so the state can be
  // checked right after it.
  ASSERT_EQ(dhcp->Start(dhcp, nullptr), EFI_SUCCESS) << ReadFile(folder_.path() + "/dnsmasq.log");

  EFI_DHCP4_MODE_DATA mode{};
  ASSERT_EQ(dhcp->GetModeData(dhcp, &mode), EFI_SUCCESS);
  EXPECT_EQ(mode.State, Dhcp4Bound);
  // Points into mode, so it follows later changes there; the address is used before mode is read
  // again at the end.
  const uint8_t *ip = mode.ClientAddress.Addr;
  EXPECT_TRUE(ip[0] == 198 && ip[1] == 51 && ip[2] == 100 && ip[3] >= 100 && ip[3] <= 150);
  EXPECT_EQ(std::vector<uint8_t>(mode.RouterAddress.Addr, mode.RouterAddress.Addr + 4),
            (std::vector<uint8_t>{198, 51, 100, 1}));
  EXPECT_EQ(std::vector<uint8_t>(mode.SubnetMask.Addr, mode.SubnetMask.Addr + 4),
            (std::vector<uint8_t>{255, 255, 255, 0}));
  EXPECT_EQ(std::vector<uint8_t>(mode.ServerAddress.Addr, mode.ServerAddress.Addr + 4),
            (std::vector<uint8_t>{198, 51, 100, 1}));
  EXPECT_EQ(mode.LeaseTime, 3600u);
  UINT32 count = 0;
  // With no room given, Parse fails but sets count to the number of options, which sizes the list
  // for the second call.
  ASSERT_EQ(dhcp->Parse(dhcp, mode.ReplyPacket, &count, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<EFI_DHCP4_PACKET_OPTION *> list(count);
  ASSERT_EQ(dhcp->Parse(dhcp, mode.ReplyPacket, &count, list.data()), EFI_SUCCESS);
  std::string root;
  std::vector<uint8_t> dns;
  for (auto *option : list) {
    // Option data has no terminating zero, so the string is built from its length.
    if (option->OpCode == 17) root.assign(reinterpret_cast<char *>(option->Data), option->Length);
    if (option->OpCode == 6) dns.assign(option->Data, option->Data + option->Length);
  }
  EXPECT_EQ(root, "iscsi:198.51.100.1::3260:1:iqn.2026-12.test:disk");
  EXPECT_EQ(dns, (std::vector<uint8_t>{198, 51, 100, 53, 198, 51, 100, 54}));

  char address[16];
  std::snprintf(address, sizeof address, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  std::string line = LeaseLine(true);
  ASSERT_NE(line.find(address), std::string::npos) << line;
  // A lease line starts with its expiry time in seconds, and stoull stops at the space after it.
  unsigned long long first_expiry = std::stoull(line);

  // dnsmasq answers a renewal to the leased address, so that address must answer ARP, as
  // the IPv4 stack that holds it would.
  EFI_HANDLE arp_child = CreateChild(card(), gEfiArpServiceBindingProtocolGuid);
  auto *arp = Protocol<EFI_ARP_PROTOCOL>(arp_child, gEfiArpProtocolGuid);
  ASSERT_NE(arp, nullptr);
  EFI_ARP_CONFIG_DATA arp_config{};
  arp_config.SwAddressType = 0x0800;
  arp_config.SwAddressLength = 4;
  arp_config.StationAddress = mode.ClientAddress.Addr;
  ASSERT_EQ(arp->Configure(arp, &arp_config), EFI_SUCCESS);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the expiry moves by whole seconds
  // FALSE asks the leasing server for a renewal instead of rebinding with any server.
  ASSERT_EQ(dhcp->RenewRebind(dhcp, FALSE, nullptr), EFI_SUCCESS) << ReadFile(folder_.path() + "/dnsmasq.log");
  unsigned long long renewed_expiry = 0;
  // The old line is already there, so its presence proves nothing; the loop waits for a later
  // expiry. An empty line counts as 0, since stoull would throw on it.
  for (int i = 0; i < 300 && renewed_expiry <= first_expiry; ++i) {
    line = LeaseLine(true);
    renewed_expiry = line.empty() ? 0 : std::stoull(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(renewed_expiry, first_expiry) << ReadFile(folder_.path() + "/dnsmasq.log");

  ASSERT_EQ(dhcp->Release(dhcp), EFI_SUCCESS);
  // Empty means that the lease has left the file; the log below shows that a release message
  // removed it.
  EXPECT_EQ(LeaseLine(false), "") << ReadFile(folder_.path() + "/dnsmasq.log");
  ASSERT_EQ(dhcp->GetModeData(dhcp, &mode), EFI_SUCCESS);
  EXPECT_EQ(mode.State, Dhcp4Init);
  std::string log = ReadFile(folder_.path() + "/dnsmasq.log");
  EXPECT_NE(log.find("DHCPRELEASE"), std::string::npos) << log;
}

}  // namespace
}  // namespace nettest
