// UDP4 over Routelle against the Linux kernel's sockets in a namespace: datagrams both
// ways (checksums as the kernel checks them, fragments both ways), the session each
// receive reports, and the kernel's port-unreachable answer.
#include <cstring>

#include "efi/protocol/udp4.h"
#include "transport_machine.h"

namespace nettest {
namespace {

class Udp4TapTest : public TransportMachine {
 protected:
  // Port 0 lets the driver choose one. With remote_port 0 the remote address stays zero as well,
  // and the child takes datagrams from any sender; otherwise it is tied to that port on the
  // kernel's address.
  EFI_UDP4_PROTOCOL *UdpChild(uint16_t port, uint16_t remote_port = 0) {
    EFI_HANDLE child = CreateChild(card(), gEfiUdp4ServiceBindingProtocolGuid);
    auto *udp = Protocol<EFI_UDP4_PROTOCOL>(child, gEfiUdp4ProtocolGuid);
    if (!udp) return nullptr;
    EFI_UDP4_CONFIG_DATA config{};
    config.TimeToLive = 64;
    std::memcpy(config.StationAddress.Addr, kTapOurIp, 4);
    std::memcpy(config.SubnetMask.Addr, kTapMask, 4);
    config.StationPort = port;
    if (remote_port) {
      std::memcpy(config.RemoteAddress.Addr, kTapKernelIp, 4);
      config.RemotePort = remote_port;
    }
    EXPECT_EQ(udp->Configure(udp, &config), EFI_SUCCESS);
    return udp;
  }
  // A UDP echo server on 198.51.100.1:7007 in the namespace, ready when this returns.
  void StartEcho() {
    auto echo = Spawn({"python3", "-u", "-c",
                       "import socket\n"
                       "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                       "s.bind(('198.51.100.1', 7007))\n"
                       "print('ready', flush=True)\n"
                       "while True:\n"
                       "    d, a = s.recvfrom(65535)\n"
                       "    s.sendto(d, a)\n"},
                      "echo.log");
    ASSERT_TRUE(echo);
    processes_.push_back(std::move(echo));
    // 'ready' follows the bind. A datagram sent before it would meet a closed port and be answered
    // with port unreachable.
    ASSERT_TRUE(Pump([&] { return ReadLog("echo.log").find("ready") != std::string::npos; }));
  }
  // Sends data as two fragments (the first of odd length) and waits for a datagram back.
  std::vector<uint8_t> RoundTrip(EFI_UDP4_PROTOCOL *udp, const std::vector<uint8_t> &data,
                                 EFI_UDP4_SESSION_DATA *session) {
    CountedEvent sent(bs()), received(bs());
    EFI_UDP4_COMPLETION_TOKEN rx{};
    rx.Event = received.get();
    // Queued before the transmit, so that a token is waiting when the echo arrives.
    EXPECT_EQ(udp->Receive(udp, &rx), EFI_SUCCESS);
    // Setting the lowest bit makes the first fragment odd, so the checksum has to pair a byte from
    // each fragment. 101 bytes split into 51 and 50, 4000 into 2001 and 1999, and a single byte
    // into 1 and 0. The data must hold at least one byte, or the second length would go below
    // zero.
    UINT32 first = static_cast<UINT32>(data.size() / 2) | 1;
    // The transmit descriptor ends in a fragment table declared with one entry. The member placed
    // right behind it serves as the second.
    struct {
      EFI_UDP4_TRANSMIT_DATA head;
      EFI_UDP4_FRAGMENT_DATA more;
    } two{};
    two.head.DataLength = static_cast<UINT32>(data.size());
    two.head.FragmentCount = 2;
    two.head.FragmentTable[0] = {first, const_cast<uint8_t *>(data.data())};
    two.more = {static_cast<UINT32>(data.size() - first), const_cast<uint8_t *>(data.data() + first)};
    EFI_UDP4_COMPLETION_TOKEN token{};
    token.Event = sent.get();
    token.Packet.TxData = &two.head;
    EXPECT_EQ(udp->Transmit(udp, &token), EFI_SUCCESS);
    EXPECT_TRUE(Pump([&] { return received.count() > 0; }));
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(token.Status, EFI_SUCCESS);
    std::vector<uint8_t> back;
    if (received.count() == 0) {
      // The token and its event are locals, so the receive is withdrawn before returning. The
      // empty result then fails the caller's comparison.
      udp->Cancel(udp, &rx);
      return back;
    }
    EXPECT_EQ(rx.Status, EFI_SUCCESS);
    if (EFI_UDP4_RECEIVE_DATA *data_in = rx.Packet.RxData) {
      for (UINT32 i = 0; i < data_in->FragmentCount; ++i) {
        // The fragments belong to the driver until RecycleSignal is signalled, so everything is
        // copied out first, and the session with it.
        auto *bytes = static_cast<uint8_t *>(data_in->FragmentTable[i].FragmentBuffer);
        back.insert(back.end(), bytes, bytes + data_in->FragmentTable[i].FragmentLength);
      }
      *session = data_in->UdpSession;
      bs()->SignalEvent(data_in->RecycleSignal);
    }
    return back;
  }
};

TEST_F(Udp4TapTest, TheKernelEchoesDatagramsSmallAndFragmented) {
  BootOnTap();
  StartEcho();
  EFI_UDP4_PROTOCOL *udp = UdpChild(0, 7007);
  ASSERT_NE(udp, nullptr);
  EFI_UDP4_CONFIG_DATA config{};
  ASSERT_EQ(udp->GetModeData(udp, &config, nullptr, nullptr, nullptr), EFI_SUCCESS);
  // 49152 is the start of the dynamic port range, from which the driver picks when the port was
  // left at 0.
  EXPECT_GE(config.StationPort, 49152);
  // With an Ethernet MTU of 1500, 1472 bytes are the most that fit unfragmented: 1500 less 20 for
  // IP and 8 for UDP. 4000 bytes need 3 IP fragments and 20001 need 14, in both directions.
  for (size_t size : {size_t(1), size_t(101), size_t(1472), size_t(4000), size_t(20001)}) {
    std::vector<uint8_t> data(size);
    // The size is part of the pattern, so a late echo of another size would not match.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + size);
    EFI_UDP4_SESSION_DATA session{};
    EXPECT_EQ(RoundTrip(udp, data, &session), data) << size << " bytes";
    EXPECT_EQ(std::memcmp(session.SourceAddress.Addr, kTapKernelIp, 4), 0);
    EXPECT_EQ(session.SourcePort, 7007);
    EXPECT_EQ(std::memcmp(session.DestinationAddress.Addr, kTapOurIp, 4), 0);
    EXPECT_EQ(session.DestinationPort, config.StationPort);
  }
}

TEST_F(Udp4TapTest, ADatagramFromTheKernelReachesTheBoundPort) {
  BootOnTap();
  EFI_UDP4_PROTOCOL *udp = UdpChild(5000);
  // A second child with a receive of its own, to show that delivery goes by port and not to every
  // child.
  EFI_UDP4_PROTOCOL *other = UdpChild(5001);
  ASSERT_NE(udp, nullptr);
  ASSERT_NE(other, nullptr);
  CountedEvent received(bs()), other_received(bs());
  EFI_UDP4_COMPLETION_TOKEN rx{}, other_rx{};
  rx.Event = received.get();
  other_rx.Event = other_received.get();
  ASSERT_EQ(udp->Receive(udp, &rx), EFI_SUCCESS);
  ASSERT_EQ(other->Receive(other, &other_rx), EFI_SUCCESS);
  processes_.push_back(Spawn({"python3", "-c",
                              "import socket\n"
                              "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                              "s.bind(('198.51.100.1', 6000))\n"
                              "s.sendto(b'hello from the kernel', ('198.51.100.2', 5000))\n"},
                             "send.log"));
  ASSERT_TRUE(Pump([&] { return received.count() > 0; })) << ReadLog("send.log");
  ASSERT_EQ(rx.Status, EFI_SUCCESS);
  EFI_UDP4_RECEIVE_DATA *data = rx.Packet.RxData;
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char *>(data->FragmentTable[0].FragmentBuffer), data->DataLength),
            "hello from the kernel");
  EXPECT_EQ(data->UdpSession.SourcePort, 6000);
  // Hands the buffer back to the driver, so the data must not be read after this.
  bs()->SignalEvent(data->RecycleSignal);
  EXPECT_EQ(other_received.count(), 0);
  // Cancelling completes the token with EFI_ABORTED, which also frees the local token and event
  // from the driver before the test ends.
  EXPECT_EQ(other->Cancel(other, &other_rx), EFI_SUCCESS);
  EXPECT_EQ(other_rx.Status, EFI_ABORTED);
}

TEST_F(Udp4TapTest, AClosedKernelPortAnswersPortUnreachable) {
  BootOnTap();
  // Nothing in the namespace listens on port 9. The child is tied to that remote port, so the
  // kernel's ICMP answer can be matched to it.
  EFI_UDP4_PROTOCOL *udp = UdpChild(0, 9);
  ASSERT_NE(udp, nullptr);
  CountedEvent received(bs()), sent(bs());
  EFI_UDP4_COMPLETION_TOKEN rx{};
  rx.Event = received.get();
  ASSERT_EQ(udp->Receive(udp, &rx), EFI_SUCCESS);
  char text[] = "anyone?";
  EFI_UDP4_TRANSMIT_DATA tx{};
  // sizeof counts the closing zero, so 8 bytes are sent.
  tx.DataLength = sizeof text;
  tx.FragmentCount = 1;
  tx.FragmentTable[0] = {sizeof text, text};
  EFI_UDP4_COMPLETION_TOKEN token{};
  token.Event = sent.get();
  token.Packet.TxData = &tx;
  ASSERT_EQ(udp->Transmit(udp, &token), EFI_SUCCESS);
  ASSERT_TRUE(Pump([&] { return received.count() > 0; }));
  // The error comes back through the pending receive.
  EXPECT_EQ(rx.Status, EFI_PORT_UNREACHABLE);
}

TEST_F(Udp4TapTest, PortsAreExclusiveUnlessSharingIsAllowed) {
  BootOnTap();
  // The pointer is dropped, but the child lives on and holds port 5000 until TearDown destroys it.
  ASSERT_NE(UdpChild(5000), nullptr);
  EFI_HANDLE child = CreateChild(card(), gEfiUdp4ServiceBindingProtocolGuid);
  auto *udp = Protocol<EFI_UDP4_PROTOCOL>(child, gEfiUdp4ProtocolGuid);
  EFI_UDP4_CONFIG_DATA config{};
  std::memcpy(config.StationAddress.Addr, kTapOurIp, 4);
  std::memcpy(config.SubnetMask.Addr, kTapMask, 4);
  config.StationPort = 5000;
  EXPECT_EQ(udp->Configure(udp, &config), EFI_ACCESS_DENIED);
  // Only the second child sets the flag, and that is enough here: the first one was configured
  // without it.
  config.AllowDuplicatePort = TRUE;
  EXPECT_EQ(udp->Configure(udp, &config), EFI_SUCCESS);
  EXPECT_EQ(udp->Configure(udp, &config), EFI_ALREADY_STARTED);
  // A configured child refuses another configuration until a null one resets it. This reset also
  // makes the address check below reach the address.
  EXPECT_EQ(udp->Configure(udp, nullptr), EFI_SUCCESS);
  // The last address of the /24 is its broadcast address, which cannot be a station's own.
  config.StationAddress = {{198, 51, 100, 255}};
  EXPECT_EQ(udp->Configure(udp, &config), EFI_INVALID_PARAMETER);
  EFI_UDP4_COMPLETION_TOKEN token{};
  CountedEvent event(bs());
  token.Event = event.get();
  // The child was reset and the configuration after that was refused, so it is still unconfigured
  // and takes no receive.
  EXPECT_EQ(udp->Receive(udp, &token), EFI_NOT_STARTED);
  // Destroyed here to check the status as well; TearDown then finds only the first child.
  EXPECT_EQ(DestroyChild(card(), gEfiUdp4ServiceBindingProtocolGuid, child), EFI_SUCCESS);
}

}  // namespace
}  // namespace nettest
