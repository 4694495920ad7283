// Routelle's speed beside the kernel's over the same kind of link. Each side pings and
// sends UDP through a TAP serviced by this process: Routelle's machine for ours; for the
// kernel's, a relay that copies frames between the TAPs of two namespaces, polled at the
// same rate as the machine. Prints the measurements and ours/kernel ratios; nothing is
// asserted about speed.
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <thread>

#include "routelle_machine.h"

namespace nettest {
namespace {

constexpr int kPings = 200;
constexpr int kDatagrams = 2000;
constexpr size_t kDatagramSize = 1472;  // a full frame's UDP payload

// A receiver in a namespace: counts datagrams until the sender has been quiet for a
// second and prints "COUNT BYTES SECONDS" between the first and the last.
const char *kReceiver =
    "import socket, sys, time\n"
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)\n"
    "s.bind((sys.argv[1], 9000))\n"
    "s.settimeout(10)\n"
    "n = b = 0; first = last = 0\n"
    "try:\n"
    "    while True:\n"
    "        d = s.recv(65535)\n"
    "        last = time.monotonic(); first = first or last\n"
    "        n += 1; b += len(d); s.settimeout(1)\n"
    "except socket.timeout:\n"
    "    pass\n"
    "print(n, b, last - first)\n";

const char *kSender =
    "import socket, sys\n"
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "data = bytes(int(sys.argv[3]))\n"
    "for _ in range(int(sys.argv[2])):\n"
    "    s.sendto(data, (sys.argv[1], 9000))\n";

double AverageRtt(const std::string &ping_output) {
  std::smatch m;
  std::regex rtt(R"(= [0-9.]+/([0-9.]+)/)");
  return std::regex_search(ping_output, m, rtt) ? std::stod(m[1]) : 0;
}

// Megabytes per second from a receiver's line.
double Throughput(const std::string &line, int *count) {
  int n = 0;
  long bytes = 0;
  double seconds = 0;
  if (std::sscanf(line.c_str(), "%d %ld %lf", &n, &bytes, &seconds) != 3 || seconds <= 0) return 0;
  *count = n;
  return bytes / seconds / 1e6;
}

class RoutelleBench : public RoutelleMachine {
 protected:
  void SetUp() override {
    std::string why = netpeers::WhyNotRunnable();
    if (!why.empty()) GTEST_SKIP() << why;
    RoutelleMachine::SetUp();
  }
  void TearDown() override {
    RoutelleMachine::TearDown();
    namespaces_.clear();
  }
  netpeers::Namespace &NewNamespace(const char *address) {
    std::string error;
    namespaces_.push_back(netpeers::Namespace::Create(&error));
    EXPECT_TRUE(namespaces_.back()) << error;
    netpeers::Namespace &ns = *namespaces_.back();
    EXPECT_TRUE(ns.AddTap("nptap0", &error)) << error;
    EXPECT_TRUE(ns.Ip({"addr", "add", address, "dev", "nptap0"}, &error)) << error;
    return ns;
  }
  std::vector<std::unique_ptr<netpeers::Namespace>> namespaces_;
};

TEST_F(RoutelleBench, PingAndUdpBesideTheKernel) {
  // Ours: the namespace's kernel and Routelle's machine on one TAP.
  netpeers::Namespace &ours = NewNamespace("198.51.100.1/24");
  std::string error;
  auto link = host::OpenTapInNamespace(ours.name(), "nptap0", &error);
  ASSERT_TRUE(link) << error;
  BootRoutelle(std::move(link));
  EFI_IP4_PROTOCOL *ip4 = ConfiguredChild();
  ASSERT_NE(ip4, nullptr);
  Pump([] { return false; }, 300);
  std::string output;
  RunWhilePumping(ours, {"ping", "-c", "5", "-i", "0.01", "-q", "198.51.100.2"}, nullptr);  // ARP settles
  RunWhilePumping(ours, {"ping", "-c", std::to_string(kPings), "-i", "0.002", "-q", "198.51.100.2"}, &output, 60000);
  double our_rtt = AverageRtt(output);

  netpeers::TempFolder folder;
  auto receiver = ours.Spawn({"/usr/bin/python3", "-c", kReceiver, "198.51.100.1"}, folder.path() + "/ours", &error);
  ASSERT_TRUE(receiver) << error;
  Pump([] { return false; }, 300);
  std::vector<uint8_t> data = UdpDatagram(4000, 9000, std::vector<uint8_t>(kDatagramSize));
  EFI_IP4_TRANSMIT_DATA tx{};
  std::memcpy(tx.DestinationAddress.Addr, kPeerIp.data(), 4);
  tx.FragmentCount = 1;
  tx.FragmentTable[0] = {static_cast<UINT32>(data.size()), data.data()};
  tx.TotalDataLength = static_cast<UINT32>(data.size());
  CountedEvent done(bs());
  for (int i = 0; i < kDatagrams; ++i) {
    EFI_IP4_COMPLETION_TOKEN token{};
    token.Event = done.get();
    token.Packet.TxData = &tx;
    if (ip4->Transmit(ip4, &token) != EFI_SUCCESS) break;
    Pump([&] { return done.count() > i; }, 2000);
  }
  Pump([&] { return !receiver->Running(); }, 15000);
  receiver->Stop(SIGKILL);
  int our_count = 0;
  double our_mbps = Throughput(ReadFile(folder.path() + "/ours"), &our_count);

  // The kernel's: two namespaces whose TAPs this process relays, polled as the machine is.
  netpeers::Namespace &left = NewNamespace("203.0.113.1/24");
  netpeers::Namespace &right = NewNamespace("203.0.113.2/24");
  auto a = host::OpenTapInNamespace(left.name(), "nptap0", &error);
  ASSERT_TRUE(a) << error;
  auto b = host::OpenTapInNamespace(right.name(), "nptap0", &error);
  ASSERT_TRUE(b) << error;
  std::atomic<bool> stop{false};
  std::thread relay([&] {
    std::vector<uint8_t> frame;
    while (!stop) {
      while (a->Receive(&frame)) b->Send(frame.data(), frame.size());
      while (b->Receive(&frame)) a->Send(frame.data(), frame.size());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  netpeers::RunProgram({"ip", "netns", "exec", left.name(), "ping", "-c", "5", "-i", "0.01", "-q", "203.0.113.2"});
  netpeers::RunProgram(
      {"ip", "netns", "exec", left.name(), "ping", "-c", std::to_string(kPings), "-i", "0.002", "-q", "203.0.113.2"},
      &output);
  double kernel_rtt = AverageRtt(output);
  auto kernel_receiver = right.Spawn({"/usr/bin/python3", "-c", kReceiver, "203.0.113.2"}, folder.path() + "/kernel", &error);
  ASSERT_TRUE(kernel_receiver) << error;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  netpeers::RunProgram({"ip", "netns", "exec", left.name(), "/usr/bin/python3", "-c", kSender, "203.0.113.2",
                        std::to_string(kDatagrams), std::to_string(kDatagramSize)});
  while (kernel_receiver->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int kernel_count = 0;
  double kernel_mbps = Throughput(ReadFile(folder.path() + "/kernel"), &kernel_count);
  stop = true;
  relay.join();

  std::printf("ping rtt (avg of %d): Routelle %.3f ms, kernel %.3f ms, ours/kernel = %.2f\n", kPings, our_rtt,
              kernel_rtt, kernel_rtt > 0 ? our_rtt / kernel_rtt : 0);
  std::printf("udp %zu-byte datagrams: Routelle child %.2f MB/s (%d of %d arrived), kernel socket %.2f MB/s "
              "(%d of %d), ours/kernel = %.2f\n",
              kDatagramSize, our_mbps, our_count, kDatagrams, kernel_mbps, kernel_count, kDatagrams,
              kernel_mbps > 0 ? our_mbps / kernel_mbps : 0);
}

}  // namespace
}  // namespace nettest
