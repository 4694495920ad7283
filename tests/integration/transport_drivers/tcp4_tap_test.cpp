// TCP4 over Routelle against the Linux kernel's sockets in a namespace: bulk data both
// ways checked byte for byte, closing from either side, a refused port, an address
// nobody holds timing out, and a connection the kernel opens to our listener.
#include <chrono>
#include <cstring>
#include <thread>

#include "efi/protocol/tcp4.h"
#include "transport_machine.h"

namespace nettest {
namespace {

// The generator starts from a fixed value, so each call yields the same sequence and a lost,
// doubled or reordered piece shows up in the comparison.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

class Tcp4TapTest : public TransportMachine {
 protected:
  // The receive buffer bounds what the kernel sends in one burst: the hosted card holds
  // 64 frames, so 64 KiB keeps a burst from overflowing it.
  EFI_TCP4_PROTOCOL *TcpChild(const uint8_t remote[4], uint16_t port, bool active = true, uint32_t connect_s = 0,
                              uint32_t receive_buffer = 0x10000) {
    EFI_HANDLE child = CreateChild(card(), gEfiTcp4ServiceBindingProtocolGuid);
    auto *tcp = Protocol<EFI_TCP4_PROTOCOL>(child, gEfiTcp4ProtocolGuid);
    if (!tcp) return nullptr;
    EFI_TCP4_OPTION option{};
    option.ReceiveBufferSize = receive_buffer;
    // 2 MiB, far more than the 64 KiB that Exchange hands over in one transmit.
    option.SendBufferSize = 0x200000;
    option.ConnectionTimeout = connect_s;
    option.DataRetries = 6;
    option.EnableWindowScaling = TRUE;
    EFI_TCP4_CONFIG_DATA config{};
    config.TypeOfService = 8;
    config.TimeToLive = 255;
    std::memcpy(config.AccessPoint.StationAddress.Addr, kTapOurIp, 4);
    std::memcpy(config.AccessPoint.SubnetMask.Addr, kTapMask, 4);
    // An active child names its peer and leaves its own port at 0 for the driver to choose. A
    // passive one only fixes the port it listens on; remote is not read then and may be null.
    if (active) {
      std::memcpy(config.AccessPoint.RemoteAddress.Addr, remote, 4);
      config.AccessPoint.RemotePort = port;
      config.AccessPoint.ActiveFlag = TRUE;
    } else {
      config.AccessPoint.StationPort = port;
    }
    config.ControlOption = &option;
    EXPECT_EQ(tcp->Configure(tcp, &config), EFI_SUCCESS);
    return tcp;
  }
  // The result has three sources: an error from the call itself, EFI_NOT_READY when real_ms runs
  // out, or the status the driver put in the token. To see the driver's own timeout, real_ms has
  // to be longer than that timeout.
  EFI_STATUS Connect(EFI_TCP4_PROTOCOL *tcp, int real_ms = 5000) {
    CountedEvent done(bs());
    EFI_TCP4_CONNECTION_TOKEN token{};
    token.CompletionToken.Event = done.get();
    EFI_STATUS status = tcp->Connect(tcp, &token);
    if (EFI_ERROR(status)) return status;
    if (!Pump([&] { return done.count() > 0; }, real_ms)) return EFI_NOT_READY;
    return token.CompletionToken.Status;
  }
  // Sends all of out while receiving until `expect` bytes came back or the peer ended.
  std::vector<uint8_t> Exchange(EFI_TCP4_PROTOCOL *tcp, const std::vector<uint8_t> &out, size_t expect,
                                EFI_STATUS *end = nullptr) {
    // At most one transmit and one receive are outstanding at a time, and both directions advance
    // in the same loop. That matters with an echoing peer: if we only sent, its replies would fill
    // the buffers until both sides stood still.
    std::vector<uint8_t> in;
    std::vector<uint8_t> buffer(65536);
    CountedEvent sent(bs()), received(bs());
    // The descriptors, tokens and buffer live outside the loop because the driver uses them after
    // the call that queued them has returned.
    EFI_TCP4_TRANSMIT_DATA tx{};
    EFI_TCP4_IO_TOKEN tx_token{};
    tx_token.CompletionToken.Event = sent.get();
    tx_token.Packet.TxData = &tx;
    EFI_TCP4_RECEIVE_DATA rx{};
    EFI_TCP4_IO_TOKEN rx_token{};
    rx_token.CompletionToken.Event = received.get();
    rx_token.Packet.RxData = &rx;
    size_t offset = 0;
    bool sending = false, receiving = false, ended = false;
    int sent_seen = 0, received_seen = 0;
    // The peer keeps real time: without progress the machine's clock waits for it, and
    // the exchange ends after some real seconds of nothing.
    auto last_progress = std::chrono::steady_clock::now();
    // Three things keep the loop going: bytes not yet queued, a transmit not yet completed, and
    // bytes still expected from a peer that has not ended. The end of receiving therefore does not
    // cut off sending.
    while ((offset < out.size() || sending || (in.size() < expect && !ended)) &&
           std::chrono::steady_clock::now() - last_progress < std::chrono::seconds(10)) {
      if (!sending && offset < out.size()) {
        // 8 MiB of data go out as 128 pieces of 64 KiB.
        size_t piece = std::min<size_t>(out.size() - offset, 65536);
        tx = {};
        tx.Push = TRUE;
        tx.DataLength = static_cast<UINT32>(piece);
        tx.FragmentCount = 1;
        tx.FragmentTable[0] = {static_cast<UINT32>(piece), const_cast<uint8_t *>(out.data() + offset)};
        EXPECT_EQ(tcp->Transmit(tcp, &tx_token), EFI_SUCCESS);
        // The offset moves when a piece is queued, not when it is finished, so after the last
        // piece only the sending flag keeps the loop alive.
        offset += piece;
        sending = true;
      }
      if (!receiving && in.size() < expect && !ended) {
        // Filled in anew for each receive, since a completed one leaves the received lengths in
        // place of the capacity.
        rx = {};
        rx.DataLength = static_cast<UINT32>(buffer.size());
        rx.FragmentCount = 1;
        rx.FragmentTable[0] = {static_cast<UINT32>(buffer.size()), buffer.data()};
        EFI_STATUS status = tcp->Receive(tcp, &rx_token);
        if (status == EFI_SUCCESS) {
          receiving = true;
        } else {
          // A refused Receive leaves no token pending. Its status, such as EFI_CONNECTION_FIN,
          // tells the caller why the stream ended.
          ended = true;
          if (end) *end = status;
        }
      }
      // A token may complete inside the call that queued it, so completions are counted
      // against what was seen, not sampled around the poll.
      tcp->Poll(tcp);
      core_->AdvanceClock(10000);  // 1 ms: with the pause below, about the peer's real time
      bool progress = false;
      if (sent.count() != sent_seen) {
        sent_seen = sent.count();
        progress = true;
        sending = false;
        EXPECT_EQ(tx_token.CompletionToken.Status, EFI_SUCCESS);
      }
      if (received.count() != received_seen) {
        received_seen = received.count();
        progress = true;
        receiving = false;
        if (rx_token.CompletionToken.Status == EFI_SUCCESS) {
          // DataLength now holds the number of bytes that arrived. They are copied out before the
          // next round offers the same buffer again. The whole buffer is offered each time, so the
          // result can be longer than expect.
          in.insert(in.end(), buffer.begin(), buffer.begin() + rx.DataLength);
        } else {
          ended = true;
          if (end) *end = rx_token.CompletionToken.Status;
        }
      }
      // Each completion restarts the limit of ten seconds, so a long transfer may take longer as
      // long as it moves. The pause is taken only in rounds without progress.
      if (progress)
        last_progress = std::chrono::steady_clock::now();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A receive still pending points at the local buffer, descriptor and event, so it has to be
    // withdrawn before they go out of scope.
    if (receiving) tcp->Cancel(tcp, &rx_token.CompletionToken);
    return in;
  }
  // Without abort the connection closes in order, with a FIN; with it, the peer gets a reset.
  // EFI_NOT_READY means that the close did not complete within Pump's default 5 seconds.
  EFI_STATUS CloseAndWait(EFI_TCP4_PROTOCOL *tcp, bool abort) {
    CountedEvent done(bs());
    EFI_TCP4_CLOSE_TOKEN token{};
    token.CompletionToken.Event = done.get();
    token.AbortOnClose = abort;
    EFI_STATUS status = tcp->Close(tcp, &token);
    if (EFI_ERROR(status)) return status;
    if (!Pump([&] { return done.count() > 0; })) return EFI_NOT_READY;
    return token.CompletionToken.Status;
  }
  EFI_TCP4_CONNECTION_STATE State(EFI_TCP4_PROTOCOL *tcp) {
    EFI_TCP4_CONNECTION_STATE state = Tcp4StateClosed;
    tcp->GetModeData(tcp, &state, nullptr, nullptr, nullptr, nullptr);
    return state;
  }
  // The body is Python run after the accept, with the connection in c and no indentation at its
  // outer level. The server takes a single connection. Call this after BootOnTap, which makes the
  // namespace.
  void StartServer(const std::string &body) {
    auto server = Spawn({"python3", "-u", "-c",
                         "import socket, sys\n"
                         "s = socket.socket()\n"
                         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                         "s.bind(('198.51.100.1', 3260))\n"
                         "s.listen(1)\n"
                         "print('ready', flush=True)\n"
                         "c, a = s.accept()\n" +
                             body},
                        "server.log");
    ASSERT_TRUE(server);
    processes_.push_back(std::move(server));
    // 'ready' is printed after listen, so a connect that follows cannot come too early and be
    // refused.
    ASSERT_TRUE(Pump([&] { return ReadLog("server.log").find("ready") != std::string::npos; }));
  }
};

TEST_F(Tcp4TapTest, BulkDataBothWaysThenWeClose) {
  BootOnTap();

  // An echo: everything comes back, then the kernel closes after our FIN.
  StartServer(
      "while True:\n"
      "    d = c.recv(1 << 20)\n"
      "    if not d: break\n"
      "    c.sendall(d)\n"
      "c.close()\n"
      "print('closed', flush=True)\n");
  EFI_TCP4_PROTOCOL *tcp = TcpChild(kTapKernelIp, 3260);
  ASSERT_NE(tcp, nullptr);
  ASSERT_EQ(Connect(tcp), EFI_SUCCESS);
  EXPECT_EQ(State(tcp), Tcp4StateEstablished);
  // 8 MiB is many times the 64 KiB receive buffer and four times the send buffer, so the windows
  // have to fill and reopen repeatedly.
  std::vector<uint8_t> out = Pattern(8u << 20);
  std::vector<uint8_t> in = Exchange(tcp, out, out.size());
  ASSERT_EQ(in.size(), out.size());
  EXPECT_TRUE(in == out);
  ASSERT_EQ(CloseAndWait(tcp, false), EFI_SUCCESS);
  EXPECT_TRUE(Pump([&] { return ReadLog("server.log").find("closed") != std::string::npos; }));
  // The side that closes first passes through TIME_WAIT. The echo server closes only after its
  // recv returned nothing, which is our FIN.
  EXPECT_EQ(State(tcp), Tcp4StateTimeWait);
}

TEST_F(Tcp4TapTest, ThePeerClosingEndsOurReceivesWithFin) {
  BootOnTap();
  StartServer(
      "c.sendall(b'x' * 100000)\n"
      "c.close()\n");
  EFI_TCP4_PROTOCOL *tcp = TcpChild(kTapKernelIp, 3260);
  ASSERT_NE(tcp, nullptr);
  ASSERT_EQ(Connect(tcp), EFI_SUCCESS);
  EFI_STATUS end = EFI_SUCCESS;
  // Nothing is sent, and 1 GiB is more than the peer will ever deliver, so the exchange ends by
  // the peer's FIN and not by the count.
  std::vector<uint8_t> in = Exchange(tcp, {}, 1u << 30, &end);
  EXPECT_EQ(in.size(), 100000u);
  EXPECT_EQ(end, EFI_CONNECTION_FIN);
  EXPECT_EQ(State(tcp), Tcp4StateCloseWait);
  ASSERT_EQ(CloseAndWait(tcp, false), EFI_SUCCESS);
  // Here the peer closed first, so our close goes from CLOSE_WAIT to CLOSED once our FIN is
  // acknowledged, without TIME_WAIT.
  EXPECT_EQ(State(tcp), Tcp4StateClosed);
}

TEST_F(Tcp4TapTest, AClosedPortRefusesAndAnEmptyAddressTimesOut) {
  BootOnTap();
  // Nothing listens on 3261, so the kernel answers the SYN with a reset.
  EFI_TCP4_PROTOCOL *tcp = TcpChild(kTapKernelIp, 3261);
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(Connect(tcp), EFI_CONNECTION_REFUSED);
  // The address lies inside our own /24, so it is looked for directly on the link, where nobody
  // answers for it. The driver gives up after 3 seconds of the machine's clock; the 20000 ms of
  // real time only bound the wait.
  const uint8_t nobody[4] = {198, 51, 100, 77};
  EFI_TCP4_PROTOCOL *lost = TcpChild(nobody, 3260, true, 3);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(Connect(lost, 20000), EFI_TIMEOUT);
}

// The server's output tells the two endings apart: a FIN makes recv return nothing and prints
// 'eof', a reset raises the exception and prints 'reset'.
TEST_F(Tcp4TapTest, AbortSendsAReset) {
  BootOnTap();
  StartServer(
      "try:\n"
      "    while c.recv(100): pass\n"
      "    print('eof', flush=True)\n"
      "except ConnectionResetError:\n"
      "    print('reset', flush=True)\n");
  EFI_TCP4_PROTOCOL *tcp = TcpChild(kTapKernelIp, 3260);
  ASSERT_NE(tcp, nullptr);
  ASSERT_EQ(Connect(tcp), EFI_SUCCESS);
  ASSERT_EQ(CloseAndWait(tcp, true), EFI_SUCCESS);
  EXPECT_TRUE(Pump([&] { return ReadLog("server.log").find("reset") != std::string::npos; }))
      << ReadLog("server.log");
}

TEST_F(Tcp4TapTest, TheKernelConnectsToOurListener) {
  BootOnTap();
  EFI_TCP4_PROTOCOL *listener = TcpChild(nullptr, 8080, false);
  ASSERT_NE(listener, nullptr);
  CountedEvent accepted(bs());
  EFI_TCP4_LISTEN_TOKEN listen{};
  listen.CompletionToken.Event = accepted.get();
  // The accept token is queued before the client starts, so the connection finds it waiting.
  ASSERT_EQ(listener->Accept(listener, &listen), EFI_SUCCESS);
  processes_.push_back(Spawn({"python3", "-u", "-c",
                              "import socket\n"
                              "c = socket.create_connection(('198.51.100.2', 8080), timeout=10)\n"
                              "c.sendall(b'hello listener')\n"
                              "print(c.recv(100).decode(), flush=True)\n"},
                             "client.log"));
  ASSERT_TRUE(Pump([&] { return accepted.count() > 0; })) << ReadLog("client.log");
  ASSERT_EQ(listen.CompletionToken.Status, EFI_SUCCESS);
  // The accepted connection is a child with a handle of its own, and data goes through that one,
  // not the listener. TearDown finds it by its protocol and destroys it.
  auto *tcp = Protocol<EFI_TCP4_PROTOCOL>(listen.NewChildHandle, gEfiTcp4ProtocolGuid);
  ASSERT_NE(tcp, nullptr);
  std::string reply = "hello kernel";
  // 14 is the length of "hello listener". The client sends before it reads, so both directions are
  // used in one exchange.
  std::vector<uint8_t> in = Exchange(tcp, std::vector<uint8_t>(reply.begin(), reply.end()), 14);
  EXPECT_EQ(std::string(in.begin(), in.end()), "hello listener");
  EXPECT_TRUE(Pump([&] { return ReadLog("client.log").find("hello kernel") != std::string::npos; }))
      << ReadLog("client.log");
}

}  // namespace
}  // namespace nettest
