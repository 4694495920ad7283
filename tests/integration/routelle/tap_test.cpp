// Routelle over a TAP whose peer is the Linux kernel in a namespace: ARP both ways, the
// kernel's ping answered (fragmented both ways for large sizes), UDP with a socket in the
// namespace, fragments made by hand with scapy, IGMP seen by tcpdump. These need root and
// are skipped, with the reason, without it.
#include <cstring>

#include "network_peers.h"
#include "routelle_machine.h"

namespace nettest {
namespace {

// Debian's own, where python3-scapy installs; the PATH may lead to another.
constexpr const char *kPython = "/usr/bin/python3";

std::string MacText(const uint8_t *mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

class RoutelleTapTest : public RoutelleMachine {
 protected:
  void SetUp() override {
    std::string why = netpeers::WhyNotRunnable();
    if (!why.empty()) GTEST_SKIP() << why;
    RoutelleMachine::SetUp();
    std::string error;
    ns_ = netpeers::Namespace::Create(&error);
    ASSERT_TRUE(ns_) << error;
    ASSERT_TRUE(ns_->AddTap("nptap0", &error)) << error;
    ASSERT_TRUE(ns_->Ip({"addr", "add", "198.51.100.1/24", "dev", "nptap0"}, &error)) << error;
    auto link = host::OpenTapInNamespace(ns_->name(), "nptap0", &error);
    ASSERT_TRUE(link) << error;
    BootRoutelle(std::move(link));
    ip4_ = ConfiguredChild();
    ASSERT_NE(ip4_, nullptr);
    // The kernel takes a moment to see the carrier that came with opening the TAP.
    Pump([] { return false; }, 300);
  }
  void TearDown() override {
    slots_.clear();
    RoutelleMachine::TearDown();  // the card lets go of its TAP before the namespace goes
    ns_.reset();
  }
  int RunInNamespace(const std::vector<std::string> &argv, std::string *output, int real_ms = 20000) {
    return RunWhilePumping(*ns_, argv, output, real_ms);
  }
  std::string KernelMac() {
    std::string output;
    netpeers::RunProgram({"ip", "-n", ns_->name(), "-o", "link", "show", "nptap0"}, &output);
    size_t at = output.find("link/ether ");
    return at == std::string::npos ? "" : output.substr(at + 11, 17);
  }
  EFI_STATUS SendUdp(const std::vector<uint8_t> &datagram) {
    static std::vector<uint8_t> data;
    data = datagram;
    static EFI_IP4_TRANSMIT_DATA tx;
    tx = {};
    std::memcpy(tx.DestinationAddress.Addr, kPeerIp.data(), 4);
    tx.TotalDataLength = static_cast<UINT32>(data.size());
    tx.FragmentCount = 1;
    tx.FragmentTable[0] = {static_cast<UINT32>(data.size()), data.data()};
    CountedEvent done(bs());
    EFI_IP4_COMPLETION_TOKEN token{};
    token.Event = done.get();
    token.Packet.TxData = &tx;
    EFI_STATUS status = ip4_->Transmit(ip4_, &token);
    if (EFI_ERROR(status)) return status;
    Pump([&] { return done.count() > 0; });
    if (done.count() == 0) {
      ip4_->Cancel(ip4_, &token);
      return EFI_TIMEOUT;
    }
    return token.Status;
  }
  ReceiveSlot &NewSlot() {
    slots_.push_back(std::make_unique<ReceiveSlot>(bs(), ip4_));
    return *slots_.back();
  }

  std::unique_ptr<netpeers::Namespace> ns_;
  EFI_IP4_PROTOCOL *ip4_ = nullptr;
  std::vector<std::unique_ptr<ReceiveSlot>> slots_;
};

TEST_F(RoutelleTapTest, TheKernelsPingIsAnsweredAtEverySize) {
  for (const char *size : {"56", "4000", "60000"}) {
    std::string output;
    int status = RunInNamespace({"ping", "-c", "2", "-i", "0.2", "-W", "3", "-s", size, "198.51.100.2"}, &output);
    EXPECT_EQ(status, 0) << "ping -s " << size << ":\n" << output;
    EXPECT_NE(output.find("2 received"), std::string::npos) << output;
  }
  // ARP both ways: the kernel learnt us from its who-has, and we learnt it to answer.
  std::string neighbours;
  netpeers::RunProgram({"ip", "-n", ns_->name(), "neigh", "show", "198.51.100.2"}, &neighbours);
  EXPECT_NE(neighbours.find("lladdr " + MacText(kOurMac.data())), std::string::npos) << neighbours;
  EFI_HANDLE arp_child = CreateChild(card(), gEfiArpServiceBindingProtocolGuid);
  auto *arp = Protocol<EFI_ARP_PROTOCOL>(arp_child, gEfiArpProtocolGuid);
  ASSERT_NE(arp, nullptr);
  uint8_t station[4] = {198, 51, 100, 3};
  EFI_ARP_CONFIG_DATA config{};
  config.SwAddressType = 0x0800;
  config.SwAddressLength = 4;
  config.StationAddress = station;
  ASSERT_EQ(arp->Configure(arp, &config), EFI_SUCCESS);
  uint8_t kernel[4] = {198, 51, 100, 1};
  uint8_t mac[6] = {};
  EXPECT_EQ(arp->Request(arp, kernel, nullptr, mac), EFI_SUCCESS);  // already in the shared cache
  EXPECT_EQ(MacText(mac), KernelMac());
}

TEST_F(RoutelleTapTest, UdpDatagramsGoToANamespaceSocketAndComeBack) {
  // A socket in the namespace that sends every datagram back to where it came from.
  netpeers::TempFolder folder;
  std::string error;
  auto echo = ns_->Spawn({kPython, "-c",
                          "import socket\n"
                          "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                          "s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)\n"
                          "s.bind(('198.51.100.1', 9000))\n"
                          "for _ in range(3):\n"
                          "    data, peer = s.recvfrom(65535)\n"
                          "    s.sendto(data, peer)\n"},
                         folder.path() + "/echo.log", &error);
  ASSERT_TRUE(echo) << error;
  Pump([] { return false; }, 300);
  for (size_t size : {size_t{10}, size_t{4000}, size_t{60000}}) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + size);
    std::vector<uint8_t> datagram = UdpDatagram(4000, 9000, data);
    ReceiveSlot &slot = NewSlot();
    ASSERT_EQ(slot.Receive(), EFI_SUCCESS);
    ASSERT_EQ(SendUdp(datagram), EFI_SUCCESS) << size;
    ASSERT_TRUE(Pump([&] { return slot.done.count() > 0; })) << size << ": " << ReadFile(folder.path() + "/echo.log");
    ASSERT_EQ(slot.token.Status, EFI_SUCCESS);
    std::vector<uint8_t> back = slot.Data();
    ASSERT_EQ(back.size(), datagram.size()) << size;
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 8, back.end()), data) << size;
    slot.Recycle();
  }
}

TEST_F(RoutelleTapTest, FragmentsMadeByHandAreReassembledOrDropped) {
  // Each case sends the fragments of one echo request (8 + 2992 bytes of ICMP) and counts
  // the replies. Expected: out of order and duplicated ones reassemble; an overlap that
  // rewrites bytes already held keeps the first copy, so the reply carries the original
  // data; a datagram missing a piece gets no answer.
  const char *script = R"(
import sys
from scapy.all import Ether, IP, ICMP, Raw, fragment, defragment, sendp, AsyncSniffer, conf
import time
conf.verb = 0
dst_mac = sys.argv[1]
payload = bytes((i * 7) & 0xFF for i in range(2992))
def request(ident):
    return IP(src='198.51.100.1', dst='198.51.100.2', id=ident) / ICMP(id=ident, seq=1) / Raw(payload)
def frames(pkts):
    return [Ether(dst=dst_mac) / p for p in pkts]
def answered(ident, pkts):
    # The reply comes in fragments too: they are joined before it is checked.
    sniffer = AsyncSniffer(iface='nptap0', filter='icmp and src host 198.51.100.2', store=True)
    sniffer.start()
    time.sleep(0.3)
    sendp(frames(pkts), iface='nptap0')
    time.sleep(1.5)
    got = defragment([p[IP] for p in sniffer.stop() if p.haslayer(IP)])
    good = [p for p in got if p.haslayer(ICMP) and p[ICMP].type == 0 and p[ICMP].id == ident
            and bytes(p[ICMP].payload) == payload]
    return len(good)
print('in-order', answered(1, fragment(request(1), fragsize=1000)))
f = fragment(request(2), fragsize=1000)
print('reversed', answered(2, list(reversed(f))))
f = fragment(request(3), fragsize=1000)
print('duplicated', answered(3, [f[0], f[1], f[1], f[0], f[2], f[2]]))
f = fragment(request(4), fragsize=1000)
bad = f[1].copy(); bad[Raw].load = b'\xAA' * len(bad[Raw].load)
print('overlap-rewrite', answered(4, [f[0], f[1], bad, f[2]]))
f = fragment(request(5), fragsize=1000)
print('missing', answered(5, [f[0], f[2]]))
)";
  std::string output;
  int status = RunInNamespace({kPython, "-c", script, MacText(kOurMac.data())}, &output, 40000);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("in-order 1"), std::string::npos) << output;
  EXPECT_NE(output.find("reversed 1"), std::string::npos) << output;
  EXPECT_NE(output.find("duplicated 1"), std::string::npos) << output;
  EXPECT_NE(output.find("overlap-rewrite 1"), std::string::npos) << output;
  EXPECT_NE(output.find("missing 0"), std::string::npos) << output;
}

TEST_F(RoutelleTapTest, MalformedPacketsGetNoAnswerAndAGoodOneAfterThemDoes) {
  const char *script = R"(
import sys
from scapy.all import Ether, IP, ICMP, Raw, fragment, sendp, AsyncSniffer, conf
import time
conf.verb = 0
dst_mac = sys.argv[1]
def echo(ident, **ip):
    return IP(src='198.51.100.1', dst='198.51.100.2', id=ident, **ip) / ICMP(id=ident, seq=1) / Raw(b'x' * 32)
def raw(p, change):
    b = bytearray(bytes(p)); change(b); return Raw(bytes(b))
cases = []
cases.append(('bad-header-checksum', IP(bytes(echo(1)))))
cases[-1][1].chksum ^= 0x1234
cases.append(('zero-header-checksum', raw(echo(2), lambda b: b.__setitem__(slice(10, 12), b'\0\0'))))
cases.append(('bad-icmp-checksum', IP(src='198.51.100.1', dst='198.51.100.2', id=3) / ICMP(id=3, seq=1, chksum=0x1111) / Raw(b'x' * 32)))
cases.append(('zero-icmp-checksum', IP(src='198.51.100.1', dst='198.51.100.2', id=4) / ICMP(id=4, seq=1, chksum=0) / Raw(b'x' * 32)))
cases.append(('ihl-below-5', echo(5, ihl=4)))
cases.append(('ihl-past-packet', echo(6, ihl=15)))
cases.append(('total-length-lies', echo(7, len=200)))
f = fragment(echo(8) / Raw(b'y' * 2000), fragsize=1000)
cases.append(('never-completes', f[0]))
sniffer = AsyncSniffer(iface='nptap0', filter='icmp and icmp[0] = 0', store=True)
sniffer.start()
time.sleep(0.3)
for name, p in cases:
    sendp(Ether(dst=dst_mac, type=0x0800) / p, iface='nptap0')
time.sleep(1.0)
sendp(Ether(dst=dst_mac) / echo(99), iface='nptap0')
time.sleep(1.0)
got = sniffer.stop()
ids = sorted(p[ICMP].id for p in got if p.haslayer(ICMP))
print('sent', len(cases), 'answered', ids)
)";
  std::string output;
  int status = RunInNamespace({kPython, "-c", script, MacText(kOurMac.data())}, &output, 30000);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("sent 8 answered [99]"), std::string::npos) << output;
}

TEST_F(RoutelleTapTest, JoiningAndLeavingAGroupIsSeenOnTheWire) {
  std::string error;
  auto capture = netpeers::Capture::Start(*ns_, "nptap0", "igmp", &error);
  ASSERT_TRUE(capture) << error;
  Pump([] { return false; }, 300);
  EFI_IPv4_ADDRESS group = {{239, 1, 2, 3}};
  ASSERT_EQ(ip4_->Groups(ip4_, TRUE, &group), EFI_SUCCESS);
  EXPECT_EQ(ip4_->Groups(ip4_, TRUE, &group), EFI_ALREADY_STARTED);
  Pump([] { return false; }, 300);
  ASSERT_EQ(ip4_->Groups(ip4_, FALSE, &group), EFI_SUCCESS);
  EXPECT_EQ(ip4_->Groups(ip4_, FALSE, &group), EFI_NOT_FOUND);
  Pump([] { return false; }, 300);
  std::vector<netpeers::Frame> frames = capture->Stop();
  std::vector<std::pair<uint8_t, Ip>> messages;  // IGMP type, IP destination
  for (const auto &frame : frames) {
    auto ip = ParseIpv4Frame(std::vector<uint8_t>(frame.begin(), frame.end()));
    ASSERT_TRUE(ip);
    EXPECT_TRUE(ip->checksum_ok);
    EXPECT_EQ(ip->ttl, 1);
    EXPECT_EQ(ip->options, (std::vector<uint8_t>{0x94, 0x04, 0x00, 0x00}));  // router alert
    ASSERT_EQ(ip->payload.size(), 8u);
    EXPECT_EQ(InternetChecksum(ip->payload.data(), 8), 0);
    EXPECT_EQ(std::vector<uint8_t>(ip->payload.begin() + 4, ip->payload.end()), (std::vector<uint8_t>{239, 1, 2, 3}));
    messages.push_back({ip->payload[0], ip->dst});
  }
  // A report at once (and its unsolicited repeat when the clock has run that far), then
  // the leave.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front().first, 0x16);  // version 2 report, to the group
  EXPECT_EQ(messages.front().second, (Ip{239, 1, 2, 3}));
  for (size_t i = 1; i + 1 < messages.size(); ++i) EXPECT_EQ(messages[i].first, 0x16);
  EXPECT_EQ(messages.back().first, 0x17);  // leave, to all routers
  EXPECT_EQ(messages.back().second, (Ip{224, 0, 0, 2}));
}

}  // namespace
}  // namespace nettest
