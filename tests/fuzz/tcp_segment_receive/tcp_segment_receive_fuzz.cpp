// Each input is a script: one byte picks the step (a raw segment through the header
// reader, a segment built relative to the connection's numbers, time passing, a write,
// a read, a close, an abort); the bytes after it are the step's own. Every segment the
// connection emits must stay inside its send buffer, and its numbers inside what it sent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "efi_test/boot_services_fake.h"
#include "internet_checksum.h"
#include "tcp_connection.h"
#include "tcp_segment.h"

namespace {

// Drives one static connection with the fuzzer's bytes: Reader hands out settings and a starting
// state first, then the loop takes one step at a time until the bytes run out. Segments the
// connection sends come back through Emit, which looks at the connection through gConnection, so
// that pointer is set before Init. Time is the local counter now, moved only by the time step,
// which makes a run repeatable from its input alone.
const UINT8 kLocal[4] = {10, 0, 0, 1};
const UINT8 kRemote[4] = {10, 0, 0, 2};

struct Reader {
  const uint8_t *data;
  size_t size, at = 0;
  // Gives 0 past the end, so a step cut short still finishes with zeros and needs no length check
  // of its own.
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  bool Done() const { return at >= size; }
};

tcp::Connection *gConnection;

VOID Emit(VOID *, const tcp::Outgoing &S) {
  const tcp::Ring &send = gConnection->Send;
  // The payload may come in two pieces, as when it wraps round the ring; each non-empty piece must
  // lie wholly in the ring's storage.
  if (S.Length1 + S.Length2 > send.Capacity) std::abort();
  if (S.Length1 && (S.Data1 < send.Bytes || S.Data1 + S.Length1 > send.Bytes + send.Capacity)) std::abort();
  if (S.Length2 && (S.Data2 < send.Bytes || S.Data2 + S.Length2 > send.Bytes + send.Capacity)) std::abort();
  // A reset is exempt because TCP may take its sequence number from the peer's acknowledgement.
  // With SndMax at 1000, a segment ending at 1001 passes and one ending at 1002 aborts.
  if (!(S.Flags & tcp::kRst) && tcp::Synchronized(gConnection) &&
      tcp::SeqLt(gConnection->SndMax + 1, S.Seq + S.Length1 + S.Length2))
    std::abort();
  uint8_t header[tcp::kMaxHeaderLength];
  tcp::WriteHeader(header, S, 1000, 2000, kLocal, kRemote);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  static bool installed = false;
  if (!installed) {
    efitest::BootServicesFake::Install({.TrackBlocks = false});
    installed = true;
  }
  Reader in{data, size};
  tcp::Settings settings{};
  // 4096 to 8176 bytes, in steps of 16.
  settings.ReceiveBuffer = 4096 + (in.Byte() << 4);
  settings.SendBuffer = 4096;
  settings.ConnectTimeout = 75000;
  settings.DataRetries = 3;
  settings.FinTimeout = 60000;
  settings.TimeWait = 60000;
  settings.KeepAliveProbes = 2;
  settings.KeepAliveTime = in.Byte() & 1 ? 5000 : 0;
  settings.KeepAliveInterval = 1000;
  settings.Nagle = in.Byte() & 1;
  settings.WindowScaling = TRUE;
  settings.LocalMss = 1460;
  static tcp::Connection connection;
  gConnection = &connection;
  if (!tcp::Init(&connection, settings, Emit, nullptr)) return 0;
  uint64_t now = 0;
  uint8_t start = in.Byte() % 3;
  if (start == 0) tcp::Open(&connection, in.Word(), now);
  if (start == 1) tcp::Listen(&connection);
  if (start == 2) {
    tcp::Segment syn{};
    syn.Seq = in.Word();
    syn.Flags = tcp::kSyn;
    syn.Window = 65535;
    syn.Mss = static_cast<UINT16>(in.Byte() << 4);
    // Gives -1 to 14: byte 0 becomes -1 and byte 15 becomes 14.
    syn.WindowShift = static_cast<INT8>(in.Byte() % 16) - 1;
    tcp::OpenFromSyn(&connection, syn, in.Word(), now);
  }
  // Larger than any read or write step needs: 255 * 64 is 16320 bytes.
  std::vector<uint8_t> scratch(70000);
  while (!in.Done()) {
    switch (in.Byte() % 8) {
      case 0: {  // a raw segment from the wire, checksummed half the time
        size_t length = in.Byte() * 4 + in.Byte();
        length = length > in.size - in.at ? in.size - in.at : length;
        std::vector<uint8_t> bytes(data + in.at, data + in.at + length);
        in.at += length;
        // Odd lengths of at least 20, the shortest TCP header, get a correct checksum, since
        // mutated bytes would seldom carry one. The field is zeroed first because the sum covers
        // it; other lengths keep the input's own bytes.
        if (bytes.size() >= 20 && (length & 1)) {
          bytes[16] = bytes[17] = 0;
          UINT32 sum = internet::PseudoHeaderSum(kRemote, kLocal, 6, static_cast<UINT32>(bytes.size()));
          UINT16 check = internet::ChecksumFinish(internet::ChecksumAdd(sum, bytes.data(), bytes.size()));
          bytes[16] = static_cast<uint8_t>(check >> 8);
          bytes[17] = static_cast<uint8_t>(check);
        }
        tcp::Ports ports;
        tcp::Segment segment;
        if (tcp::ReadSegment(bytes.data(), static_cast<UINT32>(bytes.size()), kRemote, kLocal, &ports, &segment)) {
          if (segment.Data < bytes.data() || segment.Data + segment.Length > bytes.data() + bytes.size()) std::abort();
          tcp::Input(&connection, segment, now);
        }
        break;
      }
      case 1: {  // a segment near the connection's own numbers
        tcp::Segment segment{};
        // The signed factor puts the segment before, at or after the expected number, from -12416
        // to +12319; the acknowledgement below moves from -4736 to +4699, further than the
        // 4096-byte send buffer.
        segment.Seq = connection.RcvNxt + static_cast<int8_t>(in.Byte()) * 97;
        segment.Ack = connection.SndUna + static_cast<int8_t>(in.Byte()) * 37;
        segment.Flags = in.Byte() & 0x3F;
        segment.Window = static_cast<UINT16>(in.Byte() << 8 | in.Byte());
        segment.WindowShift = -1;
        segment.Length = in.Byte() * 8;
        if (segment.Length > in.size - in.at) segment.Length = static_cast<UINT32>(in.size - in.at);
        segment.Data = data + in.at;
        in.at += segment.Length;
        tcp::Input(&connection, segment, now);
        break;
      }
      case 2:
        // At most 12750 per step, so a 60000 timeout needs at least five of them.
        now += in.Byte() * 50;
        tcp::Tick(&connection, now);
        break;
      case 3: {
        uint32_t length = in.Byte() * 64;
        std::memset(scratch.data(), 0x5A, length);
        tcp::Write(&connection, scratch.data(), length);
        break;
      }
      case 4:
        tcp::Read(&connection, scratch.data(), in.Byte() * 64);
        break;
      case 5:
        tcp::Close(&connection);
        break;
      case 6:
        // Only 16 of 256 byte values abort, so the connection often survives for later steps.
        if (in.Byte() < 16) tcp::Abort(&connection);
        break;
      default:
        if (in.Byte() < 16) tcp::HardError(&connection);
        break;
    }
    if (connection.Received.Size > connection.Received.Capacity || connection.Send.Size > connection.Send.Capacity)
      std::abort();
  }
  // The next input initialises the same static object again, so its buffers are released here.
  tcp::Free(&connection);
  return 0;
}
