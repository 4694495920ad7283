/*
 * Runs one TCP connection as a state machine that owns no clock and no network: each entry point
 * acts at once or on the Now it is given, and segments leave through the Emit callback. Open or
 * OpenFromSyn starts a handshake after Init, Input takes the peer's segments, Tick fires the
 * timers, and Write, Read and Close serve the user. Both data directions pass through byte rings,
 * the send ring's first byte being the one at SndUna while data is outstanding. Deadlines are
 * absolute times in the unit of Now, with zero meaning unarmed. Most paths end in Output, which
 * decides what may be sent.
 */
#include "tcp_connection.h"

#include "base/memory.h"
#include "base/pool.h"

namespace tcp {

namespace {

UINT32 Min(UINT32 A, UINT32 B) { return A < B ? A : B; }
UINT32 Max(UINT32 A, UINT32 B) { return A > B ? A : B; }

// --- the byte rings ---

BOOLEAN RingInit(Ring *R, UINT32 Capacity) {
  // A zero capacity still asks for one byte, so that a null pointer can mean only a failed
  // allocation.
  R->Bytes = static_cast<UINT8 *>(AllocatePool(Capacity ? Capacity : 1));
  R->Capacity = Capacity;
  R->Head = R->Size = 0;
  return R->Bytes != nullptr;
}
UINT32 RingFree(const Ring &R) { return R.Capacity - R.Size; }
// Takes what fits and returns that count, so a short result is normal. With Capacity 8, Head 5,
// Size 1 and Length 4, tail is 6 and two bytes go there; then tail wraps to 0 for the other two. A
// zero capacity clamps Length to 0, and the modulo is never reached.
UINT32 RingAppend(Ring *R, const UINT8 *Data, UINT32 Length) {
  Length = Min(Length, RingFree(*R));
  for (UINT32 done = 0; done < Length;) {
    UINT32 tail = (R->Head + R->Size) % R->Capacity;
    UINT32 piece = Min(Length - done, R->Capacity - tail);
    CopyMem(R->Bytes + tail, Data + done, piece);
    R->Size += piece;
    done += piece;
  }
  return Length;
}
// The bytes from Offset on as at most two pieces.
VOID RingPeek(const Ring &R, UINT32 Offset, UINT32 Length, const UINT8 **A, UINT32 *LengthA, const UINT8 **B,
              UINT32 *LengthB) {
  // Nothing is checked against Size here: the caller must keep Offset + Length within the stored
  // bytes. The pieces point into the ring itself, so they hold only until those bytes are consumed
  // and overwritten.
  UINT32 start = (R.Head + Offset) % (R.Capacity ? R.Capacity : 1);
  UINT32 first = Min(Length, R.Capacity - start);
  *A = R.Bytes + start;
  *LengthA = first;
  *B = R.Bytes;
  *LengthB = Length - first;
}
VOID RingConsume(Ring *R, UINT32 Length) {
  Length = Min(Length, R->Size);
  R->Head = R->Capacity ? (R->Head + Length) % R->Capacity : 0;
  R->Size -= Length;
}
UINT32 RingRead(Ring *R, UINT8 *Data, UINT32 Length) {
  Length = Min(Length, R->Size);
  const UINT8 *a, *b;
  UINT32 la, lb;
  RingPeek(*R, 0, Length, &a, &la, &b, &lb);
  CopyMem(Data, a, la);
  CopyMem(Data + la, b, lb);
  RingConsume(R, Length);
  return Length;
}

// --- what goes out ---

UINT32 ReceiveWindow(const Connection *C) { return RingFree(C->Received); }

// The window in a SYN is never scaled, since the peer has not yet agreed to it. With 200000 bytes
// free and RcvShift 2, a later segment carries 50000, while a SYN carries the cap of 65535.
UINT16 AdvertisedWindow(const Connection *C, BOOLEAN Syn) {
  UINT32 window = ReceiveWindow(C);
  if (!Syn && C->Scaling) window >>= C->RcvShift;
  return static_cast<UINT16>(window > 0xFFFF ? 0xFFFF : window);
}

// Builds and emits one segment but leaves SndNxt, SndMax and the retransmission timer to the
// caller. DataOffset counts from the front of the send ring, not from Seq. Any segment with ACK
// carries RcvNxt, so it also settles a pending delayed acknowledgment.
VOID Send(Connection *C, UINT32 Seq, UINT8 Flags, UINT32 DataOffset, UINT32 Length) {
  Outgoing out{};
  out.Seq = Seq;
  out.Flags = Flags;
  out.WindowShift = -1;
  BOOLEAN syn = (Flags & kSyn) != 0;
  if (Flags & kAck) out.Ack = C->RcvNxt;
  out.Window = AdvertisedWindow(C, syn);
  if (syn) {
    out.Mss = C->Config.LocalMss;
    if (C->OfferedScaling) out.WindowShift = static_cast<INT8>(C->RcvShift);
  }
  if (Length) RingPeek(C->Send, DataOffset, Length, &out.Data1, &out.Length1, &out.Data2, &out.Length2);
  if (Flags & kAck) {
    C->SegmentsUnacked = 0;
    C->AckAt = 0;
  }
  C->Emit(C->EmitContext, out);
}

VOID SendAck(Connection *C) { Send(C, C->SndNxt, kAck, 0, 0); }

// Emits a bare reset without changing the state; a caller that gives up the connection must call
// Terminate as well.
VOID SendReset(Connection *C, UINT32 Seq) {
  Outgoing out{};
  out.Seq = Seq;
  out.Flags = kRst;
  out.WindowShift = -1;
  C->Emit(C->EmitContext, out);
}

VOID ArmRetransmit(Connection *C) { C->RetransmitAt = C->Now + C->Rto; }

// Serves both the first SYN and its repeats: the sequence number is Iss each time, and SndNxt
// moves past it only once. The state must be set beforehand, because it decides between SYN and
// SYN with ACK. A timer already armed is kept, which preserves the backed-off deadline Tick has
// just set.
VOID SendSyn(Connection *C) {
  UINT8 flags = C->State == State::SynReceived ? static_cast<UINT8>(kSyn | kAck) : kSyn;
  Send(C, C->Iss, flags, 0, 0);
  if (C->SndNxt == C->Iss) C->SndNxt = C->Iss + 1;
  if (SeqLt(C->SndMax, C->SndNxt)) C->SndMax = C->SndNxt;
  if (!C->RetransmitAt) ArmRetransmit(C);
}

// The number of data bytes (FIN not counted) from SndUna to SndNxt.
UINT32 DataInFlight(const Connection *C) {
  // The FIN uses a sequence number but no byte of the ring, so it is taken off. With SndUna 100,
  // SndNxt 111 and the FIN sent, flight is 11 and the result 10.
  UINT32 flight = C->SndNxt - C->SndUna;
  if (C->FinSent && flight > 0) --flight;
  return Min(flight, C->Send.Size);
}

BOOLEAN FinMaySend(const Connection *C) {
  return C->CloseAsked && !C->FinSent &&
         (C->State == State::Established || C->State == State::CloseWait || C->State == State::FinWait1 ||
          C->State == State::Closing || C->State == State::LastAck);
}

// Call it after SndNxt has moved past the FIN, as FinSeq is read back from SndNxt - 1.
VOID MarkFinSent(Connection *C) {
  C->FinSent = TRUE;
  C->FinSeq = C->SndNxt - 1;
  if (C->State == State::Established) C->State = State::FinWait1;
  if (C->State == State::CloseWait) C->State = State::LastAck;
}

// Sends new data as far as the send and congestion windows allow, then the FIN.
VOID Output(Connection *C) {
  // SynReceived counts as synchronized, so it is excluded by name: data written early stays in the
  // ring until the handshake is done.
  if (!Synchronized(C) || C->State == State::SynReceived) return;
  for (;;) {
    UINT32 offset = DataInFlight(C);
    UINT32 unsent = C->Send.Size - offset;
    UINT32 flight = C->SndNxt - C->SndUna;
    UINT32 window = Min(C->SndWnd, C->Cwnd);
    // The guard keeps a window that shrank below the data in flight from wrapping to a huge value.
    // With a window of 2920, flight 1460, SndMss 1460 and 2000 bytes unsent, one segment of 1460
    // goes out; the next round finds usable at 0 and stops.
    UINT32 usable = window > flight ? window - flight : 0;
    UINT32 length = Min(Min(unsent, usable), C->SndMss);
    if (length == 0) {
      // A FIN with no data left to carry it goes out alone, whatever the window.
      if (unsent == 0 && FinMaySend(C)) {
        Send(C, C->SndNxt, kFin | kAck, 0, 0);
        ++C->SndNxt;
        MarkFinSent(C);
        if (SeqLt(C->SndMax, C->SndNxt)) C->SndMax = C->SndNxt;
        if (!C->RetransmitAt) ArmRetransmit(C);
      } else if (unsent && C->SndWnd == 0 && flight == 0 && !C->RetransmitAt) {
        ArmRetransmit(C);  // the persist timer: probe the closed window when it runs out
      }
      return;
    }
    // RFC 9293 3.7.4: with Nagle, a small segment waits while data is unacknowledged.
    if (C->Config.Nagle && length < C->SndMss && flight > 0 && !C->CloseAsked) return;
    BOOLEAN last = length == unsent;
    UINT8 flags = kAck;
    if (last) flags |= kPsh;
    // The FIN needs a sequence number of its own, so it rides on the last data only if the window
    // has room for one more.
    BOOLEAN fin = last && FinMaySend(C) && usable > length;
    if (fin) flags |= kFin;
    Send(C, C->SndNxt, flags, offset, length);
    // One segment is timed at a time, and only when it is new. After a go-back SndNxt lies below
    // SndMax, and an acknowledgment could belong to either copy.
    if (!C->Timing && C->SndNxt == C->SndMax) {
      C->Timing = TRUE;
      C->TimedSeq = C->SndNxt;
      C->TimedAt = C->Now;
    }
    C->SndNxt += length;
    if (fin) {
      ++C->SndNxt;
      MarkFinSent(C);
    }
    if (SeqLt(C->SndMax, C->SndNxt)) C->SndMax = C->SndNxt;
    if (!C->RetransmitAt) ArmRetransmit(C);
  }
}

// Retransmits the first unacknowledged segment (after a timeout or three duplicates).
VOID RetransmitFirst(Connection *C) {
  UINT32 available = C->Send.Size;
  // Never past the peer's window: what falls outside it is dropped unacknowledged.
  UINT32 length = Min(Min(available, C->SndMss), Max(C->SndWnd, 1));
  UINT8 flags = kAck;
  // The FIN goes along only if the segment reaches the end of the ring and the FIN's number was
  // used before. With SndUna 100, ten bytes left and SndMax 111, 110 is below 111 and the flag is
  // set.
  BOOLEAN fin = C->FinSent && length == available && SeqLt(C->SndUna + length, C->SndMax);
  // All data is acknowledged and only the FIN is outstanding, so it is repeated alone.
  if (length == 0 && C->FinSent) {
    Send(C, C->SndUna, kFin | kAck, 0, 0);
    return;
  }
  if (fin) flags |= kFin;
  if (length == available) flags |= kPsh;
  Send(C, C->SndUna, flags, 0, length);
}

// Disarms the timers but keeps the rings, so Read can still drain received bytes; the memory goes
// in Free.
VOID Terminate(Connection *C, Ending Why) {
  C->State = State::Closed;
  C->Ended = Why;
  C->RetransmitAt = C->TimeWaitUntil = C->FinWait2Until = C->AckAt = 0;
}

VOID EnterTimeWait(Connection *C) {
  C->State = State::TimeWait;
  C->RetransmitAt = 0;
  C->TimeWaitUntil = C->Now + C->Config.TimeWait;
}

// RFC 6298 2.2 and 2.3.
VOID SampleRtt(Connection *C, UINT64 Rtt) {
  // A first sample of 100 gives Srtt 100, RttVar 50 and an rto of 300 before the limits. A second
  // of 180 has delta 80, so RttVar becomes 57, Srtt 110 and rto 338. The delta is taken from the
  // old Srtt, larger minus smaller, because the values are unsigned.
  if (!C->HaveRtt) {
    C->Srtt = Rtt;
    C->RttVar = Rtt / 2;
    C->HaveRtt = TRUE;
  } else {
    UINT64 delta = C->Srtt > Rtt ? C->Srtt - Rtt : Rtt - C->Srtt;
    C->RttVar = (3 * C->RttVar + delta) / 4;
    C->Srtt = (7 * C->Srtt + Rtt) / 8;
  }
  UINT64 rto = C->Srtt + (4 * C->RttVar > 1 ? 4 * C->RttVar : 1);
  C->Rto = rto < kMinRto ? kMinRto : rto > kMaxRto ? kMaxRto : rto;
}

// Scales the peer's window field and takes it when the segment is newer (RFC 9293 3.10.7.4).
VOID UpdateWindow(Connection *C, const Segment &S) {
  // SndWl1 and SndWl2 remember the sequence and acknowledgment numbers of the last window taken.
  // Without them, an old segment arriving late could bring back a stale window.
  if (SeqLt(C->SndWl1, S.Seq) || (C->SndWl1 == S.Seq && SeqLe(C->SndWl2, S.Ack))) {
    UINT32 window = S.Window;
    if (C->Scaling && !(S.Flags & kSyn)) window <<= C->SndShift;
    C->SndWnd = window;
    C->SndWl1 = S.Seq;
    C->SndWl2 = S.Ack;
    if (window) {
      // A window that opened ends the probing.
      if (C->SndNxt == C->SndUna && C->RetransmitAt && !DataInFlight(C)) C->RetransmitAt = 0;
    }
  }
}

// Must run before the SYN with ACK is sent, because Send reads the RcvShift settled here. Scaling
// needs an offer from both sides; otherwise both shifts are zero. For SndMss 1460 the starting
// Cwnd is the smaller of 5840 and 4380, so 4380.
VOID TakeSynOptions(Connection *C, const Segment &S) {
  UINT16 mss = S.Mss ? S.Mss : kDefaultMss;
  C->SndMss = Min(mss, C->Config.LocalMss);
  if (C->SndMss < 64) C->SndMss = 64;
  C->Scaling = C->OfferedScaling && S.WindowShift >= 0;
  C->SndShift = C->Scaling ? static_cast<UINT8>(S.WindowShift > 14 ? 14 : S.WindowShift) : 0;
  if (!C->Scaling) C->RcvShift = 0;
  // RFC 5681 3.1 with RFC 3390's initial window.
  C->Cwnd = Min(4 * UINT32(C->SndMss), Max(2 * UINT32(C->SndMss), 4380));
  C->Ssthresh = 0x7FFFFFFF;
}

// A new acknowledgment: congestion control and the retransmission timer.
VOID Acknowledged(Connection *C, UINT32 Ack) {
  // The caller has checked that Ack lies above SndUna and not beyond SndMax. The range may include
  // a FIN, which has no byte in the ring: with SndUna 100, ten bytes and a FIN, Ack 111 gives
  // acked 11 but data 10. The ring and SndUna must advance together, or later offsets would pick
  // the wrong bytes.
  UINT32 acked = Ack - C->SndUna;
  UINT32 data = Min(acked, C->Send.Size);
  RingConsume(&C->Send, data);
  C->SndUna = Ack;
  if (SeqLt(C->SndNxt, C->SndUna)) C->SndNxt = C->SndUna;  // after a go-back
  if (C->Timing && SeqLt(C->TimedSeq, Ack)) {
    SampleRtt(C, C->Now - C->TimedAt);
    C->Timing = FALSE;
  }
  C->Retries = 0;
  if (C->InRecovery) {
    if (SeqLe(C->Recover, Ack)) {  // RFC 6582: full acknowledgment
      C->InRecovery = FALSE;
      C->Cwnd = Min(C->Ssthresh, Max(C->SndMax - C->SndUna, C->SndMss) + C->SndMss);
    } else {  // partial: the next hole goes again
      RetransmitFirst(C);
      // The acknowledged bytes have left the network, so they come off Cwnd, and one segment is
      // added back for the one just resent.
      C->Cwnd = C->Cwnd > data ? C->Cwnd - data + C->SndMss : C->SndMss;
    }
  } else if (C->Cwnd < C->Ssthresh) {
    // Slow start: Cwnd grows by what was acknowledged, at most one segment per acknowledgment.
    C->Cwnd += Min(data ? data : acked, C->SndMss);
  } else {
    // Congestion avoidance adds about one segment per round trip. With SndMss 1460 and Cwnd 14600
    // each acknowledgment adds 146, and at least 1 is added when the division gives zero.
    UINT32 grow = UINT32(UINT64(C->SndMss) * C->SndMss / (C->Cwnd ? C->Cwnd : 1));
    C->Cwnd += grow ? grow : 1;
  }
  C->DupAcks = 0;
  C->RetransmitAt = C->SndUna == C->SndMax ? 0 : C->Now + C->Rto;
}

VOID DuplicateAck(Connection *C) {
  // Answers to probes of a closed window are no sign of loss.
  if (C->SndUna == C->SndMax || C->SndWnd == 0) return;
  ++C->DupAcks;
  if (C->DupAcks == 3 && !C->InRecovery) {  // RFC 5681 3.2: fast retransmit
    UINT32 flight = C->SndMax - C->SndUna;
    // With 14600 bytes outstanding and SndMss 1460, Ssthresh becomes 7300 and Cwnd 11680, the
    // extra three segments standing for those the duplicates show have arrived. Each later
    // duplicate adds one more, which lets Output send new data during recovery.
    C->Ssthresh = Max(flight / 2, 2 * UINT32(C->SndMss));
    C->InRecovery = TRUE;
    C->Recover = C->SndMax;
    C->Timing = FALSE;
    RetransmitFirst(C);
    C->Cwnd = C->Ssthresh + 3 * C->SndMss;
  } else if (C->DupAcks > 3 && C->InRecovery) {
    C->Cwnd += C->SndMss;
  }
}

// Places Length bytes at Seq (already inside the window) in order or aside.
VOID StoreData(Connection *C, UINT32 Seq, const UINT8 *Data, UINT32 Length, BOOLEAN Fin) {
  if (Seq == C->RcvNxt) {
    UINT32 taken = RingAppend(&C->Received, Data, Length);
    C->RcvNxt += taken;
    // The FIN counts only when every byte before it was stored; otherwise RcvNxt stops short and
    // the peer has to send the rest again.
    if (Fin && taken == Length) {
      C->FinReceived = TRUE;
      ++C->RcvNxt;
    }
    // What was set aside may follow on now.
    BOOLEAN moved = TRUE;
    while (moved && !C->FinReceived) {
      moved = FALSE;
      for (UINT32 i = 0; i < C->PendingCount; ++i) {
        OutOfOrder &p = C->Pending[i];
        // This piece still lies beyond a gap and stays aside.
        if (SeqLt(C->RcvNxt, p.Seq)) continue;
        UINT32 skip = C->RcvNxt - p.Seq;
        // A piece may overlap what has arrived since. With RcvNxt 1500 and a piece at 1000 of
        // length 800, the first 500 bytes are skipped and 300 appended. When skip exceeds the
        // length the piece is wholly old and is just freed.
        if (skip <= p.Length) {
          UINT32 rest = p.Length - skip;
          UINT32 took = RingAppend(&C->Received, p.Bytes + skip, rest);
          C->RcvNxt += took;
          if (p.Fin && took == rest) {
            C->FinReceived = TRUE;
            ++C->RcvNxt;
          }
        }
        FreePool(p.Bytes);
        // The last entry fills the hole, so the array has no order. The scan starts over because
        // RcvNxt may have moved and made an entry already passed over usable.
        C->Pending[i] = C->Pending[--C->PendingCount];
        moved = TRUE;
        break;
      }
    }
    return;
  }
  // Dropping here loses nothing for good, since RcvNxt stays and the peer will resend. A lone FIN
  // ahead of a gap is dropped the same way.
  if (C->PendingCount >= C->PendingCapacity || Length == 0) return;
  for (UINT32 i = 0; i < C->PendingCount; ++i)
    if (C->Pending[i].Seq == Seq && C->Pending[i].Length >= Length) return;  // a copy
  // The copy belongs to Pending from here on, and is released when it is merged or in Free.
  UINT8 *copy = static_cast<UINT8 *>(AllocateCopyPool(Length, Data));
  if (!copy) return;
  C->Pending[C->PendingCount++] = {Seq, Length, Fin, copy};
}

// RFC 9293 3.10.7.4 first check: is any of the segment inside the receive window?
BOOLEAN Acceptable(const Connection *C, const Segment &S, UINT32 SegLength) {
  // A segment passes if its first or last sequence number is in the window. With RcvNxt 1000 and
  // window 500, 200 bytes at 900 end at 1099 and pass, while 100 bytes at 900 end at 999 and do
  // not. A full buffer accepts only an empty segment exactly at RcvNxt.
  UINT32 window = ReceiveWindow(C);
  if (SegLength == 0) {
    if (window == 0) return S.Seq == C->RcvNxt;
    return SeqLe(C->RcvNxt, S.Seq) && SeqLt(S.Seq, C->RcvNxt + window);
  }
  if (window == 0) return FALSE;
  UINT32 last = S.Seq + SegLength - 1;
  return (SeqLe(C->RcvNxt, S.Seq) && SeqLt(S.Seq, C->RcvNxt + window)) ||
         (SeqLe(C->RcvNxt, last) && SeqLt(last, C->RcvNxt + window));
}

VOID InputSynSent(Connection *C, const Segment &S) {
  BOOLEAN ack = (S.Flags & kAck) != 0;
  // Only an acknowledgment of our SYN is usable, so it must be above Iss and no higher than
  // SndNxt. This comes before the reset check, so a reset refuses the connection only when it
  // acknowledges that SYN.
  if (ack && (SeqLe(S.Ack, C->Iss) || SeqLt(C->SndNxt, S.Ack))) {
    if (!(S.Flags & kRst)) SendReset(C, S.Ack);
    return;
  }
  if (S.Flags & kRst) {
    if (ack) Terminate(C, Ending::Refused);
    return;
  }
  if (!(S.Flags & kSyn)) return;
  C->Irs = S.Seq;
  C->RcvNxt = S.Seq + 1;
  TakeSynOptions(C, S);
  if (ack) {
    C->SndUna = S.Ack;
    C->SndWnd = S.Window;  // never scaled in a SYN
    C->SndWl1 = S.Seq;
    C->SndWl2 = S.Ack;
    if (C->Timing) {
      SampleRtt(C, C->Now - C->TimedAt);
      C->Timing = FALSE;
    }
    C->Retries = 0;
    // The SYN's timer has to be cleared before Output, which arms a new one only when none is
    // running.
    C->RetransmitAt = 0;
    C->State = State::Established;
    C->IdleSince = C->Now;
    SendAck(C);
    Output(C);
    return;
  }
  // Both opened at once (RFC 9293 3.5, figure 7).
  C->State = State::SynReceived;
  // Cleared so that SendSyn starts a fresh timer; the new state makes it repeat the same sequence
  // number with ACK added.
  C->RetransmitAt = 0;
  SendSyn(C);
}

}  // namespace

BOOLEAN Synchronized(const Connection *C) {
  return C->State != State::Closed && C->State != State::Listen && C->State != State::SynSent;
}

UINT32 SendSpace(const Connection *C) { return RingFree(C->Send); }

// The structure is zeroed first, so Free after a partial failure finds null pointers and no
// pending pieces instead of garbage. The shift is the smallest, up to 14, that fits the buffer
// into 16 bits: 262144 gives 3, because shifting by 2 leaves 65536.
BOOLEAN Init(Connection *C, const Settings &Config, EmitSegment Emit, VOID *Context) {
  SetMem(C, sizeof *C, 0);
  C->Config = Config;
  if (C->Config.LocalMss < 64) C->Config.LocalMss = 64;
  C->Emit = Emit;
  C->EmitContext = Context;
  C->Rto = kInitialRto;
  C->SndMss = kDefaultMss;
  C->OfferedScaling = Config.WindowScaling;
  while (C->OfferedScaling && C->RcvShift < 14 && (Config.ReceiveBuffer >> C->RcvShift) > 0xFFFF) ++C->RcvShift;
  // Enough room to keep a whole window of small segments behind one lost one.
  C->PendingCapacity = Config.ReceiveBuffer / 512 + 16;
  C->Pending = static_cast<OutOfOrder *>(AllocateZeroPool(sizeof(OutOfOrder) * C->PendingCapacity));
  if (!C->Pending || !RingInit(&C->Send, Config.SendBuffer) || !RingInit(&C->Received, Config.ReceiveBuffer)) {
    Free(C);
    return FALSE;
  }
  return TRUE;
}

// The connection cannot be used again until Init has run on it.
VOID Free(Connection *C) {
  FreePool(C->Send.Bytes);
  FreePool(C->Received.Bytes);
  C->Send.Bytes = C->Received.Bytes = nullptr;
  for (UINT32 i = 0; i < C->PendingCount; ++i) FreePool(C->Pending[i].Bytes);
  C->PendingCount = 0;
  FreePool(C->Pending);
  C->Pending = nullptr;
}

VOID Open(Connection *C, UINT32 Iss, UINT64 Now) {
  C->Now = Now;
  C->Iss = C->SndUna = C->SndNxt = C->SndMax = Iss;
  C->State = State::SynSent;
  C->ConnectBy = Now + C->Config.ConnectTimeout;
  C->Timing = TRUE;
  C->TimedSeq = Iss;
  C->TimedAt = Now;
  SendSyn(C);
}

// Only marks the state. Input ignores segments in it, and an arriving SYN is taken up by
// OpenFromSyn.
VOID Listen(Connection *C) { C->State = State::Listen; }

VOID OpenFromSyn(Connection *C, const Segment &Syn, UINT32 Iss, UINT64 Now) {
  C->Now = Now;
  C->Irs = Syn.Seq;
  C->RcvNxt = Syn.Seq + 1;
  C->Iss = C->SndUna = C->SndNxt = C->SndMax = Iss;
  C->SndWnd = Syn.Window;
  C->SndWl1 = Syn.Seq;
  C->SndWl2 = Iss;
  // Decided before the reply is built, because the SYN with ACK may carry the scale option only if
  // the peer's SYN did.
  C->OfferedScaling = C->OfferedScaling && Syn.WindowShift >= 0;
  TakeSynOptions(C, Syn);
  C->State = State::SynReceived;
  C->ConnectBy = Now + C->Config.ConnectTimeout;
  C->Timing = TRUE;
  C->TimedSeq = Iss;
  C->TimedAt = Now;
  SendSyn(C);
}

VOID Input(Connection *C, const Segment &S, UINT64 Now) {
  C->Now = Now;
  switch (C->State) {
    case State::Closed:
    case State::Listen:
      return;  // the driver answers these
    case State::SynSent:
      InputSynSent(C, S);
      return;
    default:
      break;
  }
  C->IdleSince = Now;
  C->KeepAlivesSent = 0;
  // SYN and FIN each take one sequence number, so a bare FIN has length 1 in the window check.
  UINT32 seg_length = S.Length + ((S.Flags & kSyn) ? 1 : 0) + ((S.Flags & kFin) ? 1 : 0);
  // First: the sequence number.
  if (!Acceptable(C, S, seg_length)) {
    if (!(S.Flags & kRst)) {
      if (C->State == State::TimeWait && (S.Flags & kFin)) C->TimeWaitUntil = Now + C->Config.TimeWait;
      SendAck(C);
    }
    return;
  }
  // Second: a reset, only when it is exactly at RCV.NXT (RFC 5961 3.2); else a challenge.
  if (S.Flags & kRst) {
    if (S.Seq != C->RcvNxt) {
      SendAck(C);
      return;
    }
    Terminate(C, C->State == State::SynReceived ? Ending::Refused : Ending::Reset);
    return;
  }
  // Fourth: a SYN in a synchronized state draws a challenge ACK (RFC 5961 4.2).
  if (S.Flags & kSyn) {
    SendAck(C);
    return;
  }
  // Fifth: the acknowledgment.
  if (!(S.Flags & kAck)) return;
  if (C->State == State::SynReceived) {
    if (SeqLt(C->SndUna, S.Ack) && SeqLe(S.Ack, C->SndMax)) {
      // No return follows: the same segment may carry data or a FIN, which the steps below handle
      // in the new state.
      C->State = State::Established;
      C->SndWnd = C->Scaling ? UINT32(S.Window) << C->SndShift : S.Window;
      C->SndWl1 = S.Seq;
      C->SndWl2 = S.Ack;
      if (C->Timing) {
        SampleRtt(C, Now - C->TimedAt);
        C->Timing = FALSE;
      }
      C->SndUna = S.Ack;
      C->Retries = 0;
      C->RetransmitAt = 0;
    } else {
      SendReset(C, S.Ack);
      return;
    }
  }
  if (SeqLt(C->SndMax, S.Ack)) {  // acknowledges what was never sent
    SendAck(C);
    return;
  }
  // This must come before UpdateWindow, since a duplicate is recognized by its window equalling
  // the old SndWnd; a changed window makes it a window update instead.
  if (SeqLt(C->SndUna, S.Ack)) {
    Acknowledged(C, S.Ack);
  } else if (S.Ack == C->SndUna && S.Length == 0 && !(S.Flags & kFin)) {
    UINT32 window = C->Scaling ? UINT32(S.Window) << C->SndShift : S.Window;
    if (window == C->SndWnd) DuplicateAck(C);
  }
  UpdateWindow(C, S);
  // Read after Acknowledged has moved SndUna, so an acknowledgment of the FIN in this very segment
  // counts.
  BOOLEAN fin_acked = C->FinSent && SeqLt(C->FinSeq, C->SndUna);
  switch (C->State) {
    case State::FinWait1:
      if (fin_acked) {
        C->State = State::FinWait2;
        C->FinWait2Until = C->Config.FinTimeout ? Now + C->Config.FinTimeout : 0;
      }
      break;
    case State::Closing:
      if (fin_acked) EnterTimeWait(C);
      break;
    case State::LastAck:
      if (fin_acked) {
        Terminate(C, Ending::None);
        return;
      }
      break;
    case State::TimeWait:
      if (S.Flags & kFin) {
        C->TimeWaitUntil = Now + C->Config.TimeWait;
        SendAck(C);
      }
      return;
    default:
      break;
  }
  // Seventh: the text, trimmed to the window.
  BOOLEAN receiving = C->State == State::Established || C->State == State::FinWait1 ||
                      C->State == State::FinWait2;
  BOOLEAN fin = (S.Flags & kFin) != 0;
  if (receiving && !C->FinReceived && (S.Length || fin)) {
    UINT32 seq = S.Seq;
    const UINT8 *data = S.Data;
    UINT32 length = S.Length;
    // Bytes already received are cut from the front. With RcvNxt 1000, a segment at 900 of length
    // 300 becomes 200 bytes at 1000.
    if (SeqLt(seq, C->RcvNxt)) {
      UINT32 skip = C->RcvNxt - seq;
      if (skip > length) skip = length;
      data += skip;
      length -= skip;
      seq += skip;
    }
    // What lies past the window is cut from the end, and the FIN goes with it, since it follows
    // the bytes that were dropped.
    UINT32 room = C->RcvNxt + ReceiveWindow(C) - seq;
    if (length > room) {
      length = room;
      fin = FALSE;
    }
    BOOLEAN in_order = seq == C->RcvNxt;
    UINT32 before = C->RcvNxt;
    StoreData(C, seq, data, length, fin);
    // RcvNxt moving further than this segment's own length shows that pieces set aside were joined
    // on.
    BOOLEAN filled_gap = in_order && C->RcvNxt - before > length + (fin ? 1 : 0);
    ++C->SegmentsUnacked;
    // RFC 9293 3.8.6.3 / RFC 5681 4.2: an out-of-order segment, a filled gap, a FIN or a
    // second full segment is acknowledged at once; otherwise after a short delay.
    if (!in_order || filled_gap || C->FinReceived || C->SegmentsUnacked >= 2 || C->PendingCount)
      SendAck(C);
    else if (!C->AckAt)
      C->AckAt = Now + kDelayedAck;
  }
  // Eighth: the FIN, once everything before it is in.
  if (C->FinReceived) {
    // FinReceived stays set, so later segments come here too; states that have already taken the
    // FIN fall to the default.
    switch (C->State) {
      case State::Established:
        C->State = State::CloseWait;
        break;
      case State::FinWait1:
        if (SeqLt(C->FinSeq, C->SndUna) && C->FinSent)
          EnterTimeWait(C);
        else
          C->State = State::Closing;
        break;
      case State::FinWait2:
        EnterTimeWait(C);
        break;
      default:
        break;
    }
  }
  // Runs last so that it sees the acknowledgment, the window and the state this segment brought.
  Output(C);
}

VOID Tick(Connection *C, UINT64 Now) {
  C->Now = Now;
  if (C->State == State::Closed || C->State == State::Listen) return;
  // This limit covers the whole handshake, however many SYNs were resent within it.
  if ((C->State == State::SynSent || C->State == State::SynReceived) && Now >= C->ConnectBy) {
    Terminate(C, Ending::TimedOut);
    return;
  }
  if (C->State == State::TimeWait) {
    if (Now >= C->TimeWaitUntil) Terminate(C, Ending::None);
    return;
  }
  if (C->State == State::FinWait2 && C->FinWait2Until && Now >= C->FinWait2Until) {
    Terminate(C, Ending::None);
    return;
  }
  if (C->AckAt && Now >= C->AckAt) SendAck(C);
  if (C->RetransmitAt && Now >= C->RetransmitAt) {
    C->Timing = FALSE;  // Karn: no sample from a retransmitted segment
    C->Rto = C->Rto * 2 > kMaxRto ? kMaxRto : C->Rto * 2;
    // The next deadline is set before sending, so the helpers find a timer running and leave the
    // doubled Rto in force.
    C->RetransmitAt = Now + C->Rto;
    if (C->State == State::SynSent || C->State == State::SynReceived) {
      SendSyn(C);
      return;
    }
    BOOLEAN probing = C->SndWnd == 0 && C->Send.Size > DataInFlight(C) && DataInFlight(C) <= 1;
    if (probing) {
      // RFC 9293 3.8.6.1: one octet goes out into the closed window; probing goes on
      // for as long as the peer answers. SND.NXT stays put, so that our ACKs keep a
      // sequence number the peer's closed window accepts; SND.MAX lets its ACK of the
      // octet count.
      Send(C, C->SndUna, kAck, 0, 1);
      if (SeqLt(C->SndMax, C->SndUna + 1)) C->SndMax = C->SndUna + 1;
      // Returning here keeps probes out of Retries, so a window that stays closed does not end the
      // connection.
      return;
    }
    if (++C->Retries > C->Config.DataRetries) {
      SendReset(C, C->SndNxt);
      Terminate(C, Ending::TimedOut);
      return;
    }
    // RFC 5681 3.1: after a timeout, one segment, slow start again from the first hole.
    UINT32 flight = C->SndMax - C->SndUna;
    C->Ssthresh = Max(flight / 2, 2 * UINT32(C->SndMss));
    C->Cwnd = C->SndMss;
    C->InRecovery = FALSE;
    C->DupAcks = 0;
    RetransmitFirst(C);
    // The same length RetransmitFirst has just used; the two formulas must stay equal, or SndNxt
    // would not match what was sent.
    UINT32 resent = Min(Min(C->Send.Size, C->SndMss), Max(C->SndWnd, 1));
    // Into a closed window the octet is a probe: SND.NXT stays where the peer's window
    // still takes our ACKs.
    if (C->SndWnd == 0) {
      if (SeqLt(C->SndMax, C->SndUna + resent)) C->SndMax = C->SndUna + resent;
      resent = 0;
    }
    // SndNxt goes back to the end of the resent segment while SndMax keeps the highest number
    // used. Output then repeats the rest as acknowledgments open Cwnd.
    C->SndNxt = C->SndUna + resent;
    if (C->FinSent && resent == C->Send.Size && C->SndWnd) ++C->SndNxt;
    return;
  }
  // Probing needs a quiet connection with nothing unacknowledged, since otherwise the
  // retransmission timer detects a dead peer. The first probe is due KeepAliveTime after the last
  // segment and each later one an interval after that; Input resets both the count and the start.
  // The probe's number is one below what the peer expects, so it falls outside its window and
  // draws an ACK.
  if (C->Config.KeepAliveTime && C->State == State::Established && C->SndUna == C->SndMax) {
    UINT64 due = C->IdleSince + C->Config.KeepAliveTime + UINT64(C->KeepAlivesSent) * C->Config.KeepAliveInterval;
    if (Now >= due) {
      if (C->KeepAlivesSent >= C->Config.KeepAliveProbes) {
        SendReset(C, C->SndNxt);
        Terminate(C, Ending::TimedOut);
        return;
      }
      ++C->KeepAlivesSent;
      Send(C, C->SndUna - 1, kAck, 0, 0);  // RFC 9293 3.8.4: the peer answers it
    }
  }
}

// May take less than Length, even nothing, when the ring is full; the caller must offer the rest
// again. After Close nothing more is taken.
UINT32 Write(Connection *C, const UINT8 *Data, UINT32 Length) {
  if (C->CloseAsked) return 0;
  UINT32 taken = RingAppend(&C->Send, Data, Length);
  Output(C);
  return taken;
}

UINT32 Read(Connection *C, UINT8 *Data, UINT32 Length) {
  // With a 65536-byte buffer and SndMss 1460, free space going from 10000 to 50000 is announced
  // because it grew by at least 32768. Going from 1000 to 3000 is announced too, as the peer had
  // less than a segment's room before.
  UINT32 before = ReceiveWindow(C);
  UINT32 taken = RingRead(&C->Received, Data, Length);
  UINT32 after = ReceiveWindow(C);
  // RFC 9293 3.8.6.2.2: announce the window when it has grown by a segment or by half
  // the buffer, not by every byte read.
  if (taken && Synchronized(C) && !C->FinReceived &&
      (before < C->SndMss || after - before >= C->Config.ReceiveBuffer / 2) && after >= C->SndMss)
    SendAck(C);
  return taken;
}

VOID Close(Connection *C) {
  switch (C->State) {
    case State::Listen:
    case State::SynSent:
      Terminate(C, Ending::None);
      return;
    case State::SynReceived:
    case State::Established:
    case State::CloseWait:
      // Bytes already written still go out ahead of the FIN. In SynReceived the request just
      // waits, and the Output call in Input acts on it once the handshake completes.
      C->CloseAsked = TRUE;
      Output(C);
      return;
    default:
      return;
  }
}

// Drops unsent data and ends at once, with a reset only in the states listed here.
VOID Abort(Connection *C) {
  if (C->State == State::SynReceived || C->State == State::Established || C->State == State::FinWait1 ||
      C->State == State::FinWait2 || C->State == State::CloseWait)
    SendReset(C, C->SndNxt);
  Terminate(C, Ending::None);
}

// Acts only during the handshake; an established connection ignores such an error and relies on
// its own timers.
VOID HardError(Connection *C) {
  if (C->State == State::SynSent || C->State == State::SynReceived) Terminate(C, Ending::Unreachable);
}

// Works without a connection and only fills in the reply, which the caller must send. A reset is
// never answered with another, or two ends could go on forever. With ACK set the reply takes its
// sequence number from there; otherwise it acknowledges the whole segment, so a SYN at 500 without
// data gets Ack 501.
BOOLEAN ResetFor(const Segment &S, Outgoing *Reset) {
  if (S.Flags & kRst) return FALSE;
  SetMem(Reset, sizeof *Reset, 0);
  Reset->WindowShift = -1;
  if (S.Flags & kAck) {
    Reset->Seq = S.Ack;
    Reset->Flags = kRst;
  } else {
    Reset->Seq = 0;
    Reset->Ack = S.Seq + S.Length + ((S.Flags & kSyn) ? 1 : 0) + ((S.Flags & kFin) ? 1 : 0);
    Reset->Flags = kRst | kAck;
  }
  return TRUE;
}

}  // namespace tcp
