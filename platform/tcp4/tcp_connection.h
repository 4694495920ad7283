// One TCP connection as RFC 9293 describes it: the state machine, sequence numbers and
// windows (with window scaling, RFC 7323), MSS, retransmission with the RFC 6298 timer,
// congestion control with fast retransmit and recovery (RFC 5681, RFC 6582), zero-window
// probes, the RFC 5961 checks against blind resets and SYNs, TIME-WAIT, and timeouts on
// connecting, on FIN-WAIT-2 and on a peer that stops acknowledging. It calls no firmware
// service: the driver feeds it segments and the time, and sends what it emits.
#pragma once
#include "efi/types.h"

namespace tcp {

enum class State : UINT8 {
  Closed = 0, Listen, SynSent, SynReceived, Established, FinWait1, FinWait2, Closing, TimeWait, CloseWait, LastAck
};

enum : UINT8 { kFin = 0x01, kSyn = 0x02, kRst = 0x04, kPsh = 0x08, kAck = 0x10, kUrg = 0x20 };

constexpr UINT16 kDefaultMss = 536;   // RFC 9293 3.7.1: without the option
constexpr UINT64 kMillisecond = 1;    // the clock counts milliseconds
constexpr UINT64 kInitialRto = 1000;  // RFC 6298 2.1
constexpr UINT64 kMinRto = 1000;      // RFC 6298 2.4
constexpr UINT64 kMaxRto = 60000;
constexpr UINT64 kDelayedAck = 40;

inline bool SeqLt(UINT32 A, UINT32 B) { return static_cast<INT32>(A - B) < 0; }
inline bool SeqLe(UINT32 A, UINT32 B) { return static_cast<INT32>(A - B) <= 0; }

// A received segment, its header already checked.
struct Segment {
  UINT32 Seq;
  UINT32 Ack;
  UINT16 Window;
  UINT8 Flags;
  UINT16 Mss;        // 0: no option
  INT8 WindowShift;  // -1: no option
  const UINT8 *Data;
  UINT32 Length;
};

// A segment to send; its data is Length1 bytes at Data1 then Length2 at Data2.
struct Outgoing {
  UINT32 Seq;
  UINT32 Ack;
  UINT16 Window;
  UINT8 Flags;
  UINT16 Mss;
  INT8 WindowShift;
  const UINT8 *Data1;
  UINT32 Length1;
  const UINT8 *Data2;
  UINT32 Length2;
};

typedef VOID (*EmitSegment)(VOID *Context, const Outgoing &Segment);

struct Settings {
  UINT32 ReceiveBuffer;
  UINT32 SendBuffer;
  UINT64 ConnectTimeout;  // ms
  UINT32 DataRetries;
  UINT64 FinTimeout;  // ms in FIN-WAIT-2
  UINT64 TimeWait;    // ms
  UINT32 KeepAliveProbes;
  UINT64 KeepAliveTime;  // ms idle before probing; 0: off
  UINT64 KeepAliveInterval;
  BOOLEAN Nagle;
  BOOLEAN WindowScaling;
  UINT16 LocalMss;
};

// A byte ring of fixed capacity.
struct Ring {
  UINT8 *Bytes;
  UINT32 Capacity;
  UINT32 Head;  // offset of the first byte
  UINT32 Size;
};

struct OutOfOrder {
  UINT32 Seq;
  UINT32 Length;
  BOOLEAN Fin;
  UINT8 *Bytes;
};

// Why a connection ended, for the caller's tokens.
enum class Ending : UINT8 { None, Refused, Reset, TimedOut, Unreachable };

struct Connection {
  State State;
  Settings Config;
  EmitSegment Emit;
  VOID *EmitContext;
  UINT64 Now;

  UINT32 Iss, SndUna, SndNxt, SndMax, SndWnd, SndWl1, SndWl2;
  UINT32 Irs, RcvNxt;
  UINT16 SndMss;
  UINT8 SndShift, RcvShift;
  BOOLEAN OfferedScaling, Scaling;
  Ring Send;      // data from SndUna on (after the SYN)
  Ring Received;  // in order, not yet read
  OutOfOrder *Pending;  // segments past a hole, kept while they fit the window
  UINT32 PendingCount;
  UINT32 PendingCapacity;
  BOOLEAN CloseAsked, FinSent, FinReceived;
  UINT32 FinSeq;

  UINT64 Rto, Srtt, RttVar;
  BOOLEAN HaveRtt, Timing;
  UINT32 TimedSeq;
  UINT64 TimedAt;
  UINT64 RetransmitAt;  // 0: not armed
  UINT32 Retries;
  UINT64 ConnectBy, TimeWaitUntil, FinWait2Until, AckAt, IdleSince;
  UINT32 KeepAlivesSent;
  UINT32 Cwnd, Ssthresh, DupAcks, Recover;
  BOOLEAN InRecovery;
  UINT32 SegmentsUnacked;
  Ending Ended;
};

// Buffers of the sizes in Settings; FALSE when out of memory. Free releases them.
BOOLEAN Init(Connection *C, const Settings &Config, EmitSegment Emit, VOID *Context);
VOID Free(Connection *C);

// An active open: sends the SYN.
VOID Open(Connection *C, UINT32 Iss, UINT64 Now);
VOID Listen(Connection *C);
// A passive open of a fresh connection from a SYN a listener took: sends the SYN-ACK.
VOID OpenFromSyn(Connection *C, const Segment &Syn, UINT32 Iss, UINT64 Now);
VOID Input(Connection *C, const Segment &S, UINT64 Now);
VOID Tick(Connection *C, UINT64 Now);
// Queues up to Length bytes for sending and sends what the windows let out; how many
// bytes it took.
UINT32 Write(Connection *C, const UINT8 *Data, UINT32 Length);
// Takes up to Length bytes of received data; a window update goes out when the window
// opens enough to matter.
UINT32 Read(Connection *C, UINT8 *Data, UINT32 Length);
// A graceful close: FIN after the data queued.
VOID Close(Connection *C);
// Sends a reset when synchronized and ends the connection.
VOID Abort(Connection *C);
// An ICMP error about the connection: hard errors end an opening connection.
VOID HardError(Connection *C);
BOOLEAN Synchronized(const Connection *C);
UINT32 SendSpace(const Connection *C);

// The reset RFC 9293 3.10.7.1 answers a segment for no connection with; FALSE when none
// is due (the segment is a reset).
BOOLEAN ResetFor(const Segment &S, Outgoing *Reset);

}  // namespace tcp
