// A read transfer (RFC 1350) with option negotiation (RFC 2347-2349): the request, the
// OACK, DATA and ACK in lock step with block numbers that wrap, the server's transfer
// identifier, retransmission on timeout, and the caller's callbacks.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "mtftp4.h"

namespace mtftp4 {

namespace {

// A datagram in flight; freed when UDP is done with it.
struct TxRecord {
  // UDP works through pointers to this token and the members below until it signals the event, so
  // they share one allocation with the payload, which extends past Bytes.
  EFI_UDP4_COMPLETION_TOKEN Token;
  EFI_UDP4_SESSION_DATA Session;
  EFI_UDP4_TRANSMIT_DATA Data;
  UINT8 Bytes[1];
};

BOOLEAN IsZero(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr) == 0; }

VOID EFIAPI SendDone(EFI_EVENT Event, VOID *Context) {
  gBS->CloseEvent(Event);
  FreePool(Context);
}

// Copies Bytes, so the caller may reuse its buffer at once: SendAck rewrites Work->Sent and
// SendError builds on the stack. After a successful Transmit, SendDone frees the record; on
// failure this function does.
EFI_STATUS SendTo(Mtftp4Instance *Instance, const EFI_IPv4_ADDRESS &To, UINT16 Port, const UINT8 *Bytes,
                  UINT32 Length) {
  auto *record = static_cast<TxRecord *>(AllocateZeroPool(sizeof(TxRecord) + Length));
  if (!record) return EFI_OUT_OF_RESOURCES;
  CopyMem(record->Bytes, Bytes, Length);
  record->Session.DestinationAddress = To;
  record->Session.DestinationPort = Port;
  record->Data.UdpSessionData = &record->Session;
  record->Data.DataLength = Length;
  record->Data.FragmentCount = 1;
  record->Data.FragmentTable[0] = {Length, record->Bytes};
  record->Token.Packet.TxData = &record->Data;
  EFI_STATUS status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SendDone, record, &record->Token.Event);
  if (EFI_ERROR(status)) {
    FreePool(record);
    return status;
  }
  status = Instance->Udp->Transmit(Instance->Udp, &record->Token);
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(record->Token.Event);
    FreePool(record);
  }
  return status;
}

// A server answers from a port of its own choosing. The request goes to ServerPort; once OnPacket
// has stored the Tid, the rest goes there. Zero means no answer yet.
UINT16 PeerPort(const Transfer *Work) { return Work->Tid ? Work->Tid : Work->ServerPort; }

EFI_STATUS Resend(Mtftp4Instance *Instance, Transfer *Work) {
  return SendTo(Instance, Work->Server, PeerPort(Work), Work->Sent, Work->SentLength);
}

// Built in its own buffer so that Work->Sent stays ready for a resend, which matters when a stray
// port gets the ERROR and the transfer goes on. The 60 bytes after the header must hold Text and
// its zero.
VOID SendError(Mtftp4Instance *Instance, const EFI_IPv4_ADDRESS &To, UINT16 Port, UINT16 Code, const char *Text) {
  UINT8 packet[64];
  WriteBigEndian16(packet, EFI_MTFTP4_OPCODE_ERROR);
  WriteBigEndian16(packet + 2, Code);
  UINT8 *at = packet + 4;
  PutText(&at, packet + sizeof packet, reinterpret_cast<const UINT8 *>(Text));
  SendTo(Instance, To, Port, packet, static_cast<UINT32>(at - packet));
}

// Replaces the request in Sent, so a later Resend repeats this ACK. Block 0 acknowledges an OACK.
VOID SendAck(Mtftp4Instance *Instance, Transfer *Work, UINT16 Block) {
  WriteBigEndian16(Work->Sent, EFI_MTFTP4_OPCODE_ACK);
  WriteBigEndian16(Work->Sent + 2, Block);
  Work->SentLength = 4;
  Resend(Instance, Work);
}

// Called when a transfer starts or moves forward but not for repeated DATA, so a server stuck on
// one block still runs out of tries.
VOID Progress(Mtftp4Instance *Instance, Transfer *Work) {
  Work->Tries = 0;
  Work->Deadline = Instance->Clock + UINT64(Work->Timeout) * kSecond;
}

// Copies because ReceiveDone frees Packet after OnPacket returns. When the copy fails, ReplyLength
// is 0 beside a null Reply.
VOID KeepReply(Transfer *Work, const UINT8 *Packet, UINT32 Length) {
  FreePool(Work->Reply);
  Work->Reply = static_cast<EFI_MTFTP4_PACKET *>(AllocateCopyPool(Length ? Length : 1, Packet));
  Work->ReplyLength = Work->Reply ? Length : 0;
}

// Takes DATA in lock step: the next block is stored, counted and acknowledged, a repeat of the
// last one gets the ACK again, and others are dropped. OnPacket has checked for the four header
// bytes, so Length - 4 cannot wrap.
VOID OnData(Mtftp4Instance *Instance, Transfer *Work, const UINT8 *Packet, UINT32 Length) {
  if (Work->InfoOnly) {  // the server ignored the options
    KeepReply(Work, Packet, Length);
    SendError(Instance, Work->Server, PeerPort(Work), EFI_MTFTP4_ERRORCODE_NOT_DEFINED, "");
    FinishTransfer(Instance, EFI_PROTOCOL_ERROR);
    return;
  }
  UINT16 block = ReadBigEndian16(Packet + 2);
  UINT32 payload = Length - 4;
  // LastBlock starts at 0, so without GotData a first block numbered 0 would pass for a repeat.
  if (Work->GotData && block == Work->LastBlock) {  // our ACK was lost
    Resend(Instance, Work);
    return;
  }
  // The cast makes the number wrap: after block 65535 the sum is 65536, which becomes 0, so a
  // longer file goes on.
  if (block != static_cast<UINT16>(Work->LastBlock + 1)) return;
  if (payload > Work->BlockSize) {
    SendError(Instance, Work->Server, PeerPort(Work), EFI_MTFTP4_ERRORCODE_ILLEGAL_OPERATION, "Block too large");
    FinishTransfer(Instance, EFI_PROTOCOL_ERROR);
    return;
  }
  EFI_MTFTP4_TOKEN *token = Work->Token;
  if (token->Buffer) {
    if (Work->Received + payload > token->BufferSize) {
      SendError(Instance, Work->Server, PeerPort(Work), EFI_MTFTP4_ERRORCODE_DISK_FULL, "Buffer too small");
      FinishTransfer(Instance, EFI_BUFFER_TOO_SMALL);
      return;
    }
    CopyMem(static_cast<UINT8 *>(token->Buffer) + Work->Received, Packet + 4, payload);
  }
  Work->Received += payload;
  Work->LastBlock = block;
  Work->GotData = TRUE;
  Progress(Instance, Work);
  SendAck(Instance, Work, block);
  // A block shorter than BlockSize ends the file: with 512, a file of 1000 bytes comes as 512 and
  // 488, and one of 1024 as 512, 512 and 0.
  if (payload < Work->BlockSize) FinishTransfer(Instance, EFI_SUCCESS);
}

VOID OnOack(Mtftp4Instance *Instance, Transfer *Work, const UINT8 *Packet, UINT32 Length) {
  // Once DATA has come the block size is in use and must not change. An OACK repeated before that
  // is processed again and gets another ACK 0.
  if (Work->GotData) return;
  Granted granted;
  if (EFI_ERROR(ReadOack(Packet + 2, Length - 2, Work->AskedBlockSize, Work->AskedTimeout, Work->AskedSize,
                         &granted))) {
    SendError(Instance, Work->Server, PeerPort(Work), 8, "Bad options");
    if (Work->InfoOnly) KeepReply(Work, Packet, Length);
    FinishTransfer(Instance, EFI_PROTOCOL_ERROR);
    return;
  }
  if (Work->InfoOnly) {
    KeepReply(Work, Packet, Length);
    // RFC 2347: an ERROR ends the transfer the request started.
    SendError(Instance, Work->Server, PeerPort(Work), 8, "Size asked only");
    FinishTransfer(Instance, EFI_SUCCESS);
    return;
  }
  Work->BlockSize = granted.BlockSize;
  if (granted.Timeout) Work->Timeout = granted.Timeout;
  // Stored before the size check, because FinishTransfer passes Size back as the buffer size
  // needed.
  Work->HasSize = granted.HasSize;
  Work->Size = granted.Size;
  EFI_MTFTP4_TOKEN *token = Work->Token;
  if (granted.HasSize && token->Buffer && granted.Size > token->BufferSize) {
    SendError(Instance, Work->Server, PeerPort(Work), EFI_MTFTP4_ERRORCODE_DISK_FULL, "Buffer too small");
    FinishTransfer(Instance, EFI_BUFFER_TOO_SMALL);
    return;
  }
  Progress(Instance, Work);
  SendAck(Instance, Work, 0);
}

// Filters by sender and opcode, lets the caller's CheckPacket object, then hands the packet on.
// Another host is ignored in silence; a wrong port on the server's host gets an ERROR without
// disturbing the transfer.
VOID OnPacket(Mtftp4Instance *Instance, const UINT8 *Packet, UINT32 Length, const EFI_UDP4_SESSION_DATA &From) {
  Transfer *work = Instance->Active;
  if (!work || work->Done || CompareMem(&From.SourceAddress, &work->Server, 4) != 0) return;
  if (work->Tid && From.SourcePort != work->Tid) {
    SendError(Instance, From.SourceAddress, From.SourcePort, EFI_MTFTP4_ERRORCODE_UNKNOWN_TRANSFER_ID,
              "Unknown transfer ID");
    return;
  }
  if (Length < 2) return;
  UINT16 opcode = ReadBigEndian16(Packet);
  if (opcode == EFI_MTFTP4_OPCODE_DATA && Length < 4) return;
  if (opcode == EFI_MTFTP4_OPCODE_ERROR && Length < 4) return;
  if (opcode != EFI_MTFTP4_OPCODE_DATA && opcode != EFI_MTFTP4_OPCODE_OACK && opcode != EFI_MTFTP4_OPCODE_ERROR)
    return;
  // The first acceptable answer fixes the server's port. Storing it after the opcode checks keeps
  // a junk datagram from claiming the transfer.
  if (!work->Tid) work->Tid = From.SourcePort;
  EFI_MTFTP4_TOKEN *token = work->Token;
  if (!work->InfoOnly && token->CheckPacket) {
    // The callback also sees repeated and out-of-order DATA, because block numbers are checked
    // later in OnData. Its length argument has 16 bits, hence the cap.
    EFI_STATUS status =
        token->CheckPacket(&Instance->Protocol, token, static_cast<UINT16>(Length > 0xFFFF ? 0xFFFF : Length),
                           reinterpret_cast<EFI_MTFTP4_PACKET *>(const_cast<UINT8 *>(Packet)));
    // The callback may have ended the transfer, for example with Configure(nullptr), and work may
    // be freed, so the pointer is compared before Done is read.
    if (Instance->Active != work || work->Done) return;
    if (EFI_ERROR(status)) {
      if (opcode != EFI_MTFTP4_OPCODE_ERROR)
        SendError(Instance, work->Server, PeerPort(work), EFI_MTFTP4_ERRORCODE_REQUEST_DENIED, "Aborted");
      FinishTransfer(Instance, status);
      return;
    }
  }
  switch (opcode) {
    case EFI_MTFTP4_OPCODE_DATA:
      OnData(Instance, work, Packet, Length);
      break;
    case EFI_MTFTP4_OPCODE_OACK:
      OnOack(Instance, work, Packet, Length);
      break;
    default:
      if (work->InfoOnly) KeepReply(work, Packet, Length);
      FinishTransfer(Instance, EFI_TFTP_ERROR);
      break;
  }
}

VOID QueueReceive(Mtftp4Instance *Instance);

// Joins the fragments into one buffer for OnPacket, then queues the next receive if a transfer is
// still active. When memory is short the datagram is dropped, and retransmission has to bring it
// again.
VOID EFIAPI ReceiveDone(EFI_EVENT Event, VOID *Context) {
  auto *instance = static_cast<Mtftp4Instance *>(Context);
  instance->Receiving = FALSE;
  EFI_UDP4_RECEIVE_DATA *data = instance->RxToken.Packet.RxData;
  EFI_STATUS status = instance->RxToken.Status;
  if (status == EFI_SUCCESS && data) {
    // Session and length are copied out because data goes back to UDP with RecycleSignal and must
    // not be read afterwards.
    EFI_UDP4_SESSION_DATA from = data->UdpSession;
    UINT32 length = data->DataLength;
    UINT8 *packet = static_cast<UINT8 *>(AllocatePool(length ? length : 1));
    UINT32 copied = 0;
    if (packet)
      for (UINT32 i = 0; i < data->FragmentCount && copied < length; ++i) {
        UINT32 piece = data->FragmentTable[i].FragmentLength;
        // Clipped so that fragments adding up to more than DataLength cannot overrun the buffer.
        if (piece > length - copied) piece = length - copied;
        CopyMem(packet + copied, data->FragmentTable[i].FragmentBuffer, piece);
        copied += piece;
      }
    gBS->SignalEvent(data->RecycleSignal);
    if (packet) OnPacket(instance, packet, copied, from);
    FreePool(packet);
  } else if (EFI_ERROR(status) && status != EFI_ABORTED && instance->Active && !instance->Active->Done &&
             status != EFI_ICMP_ERROR) {
    // The server's host or port is not there: no point in retrying.
    FinishTransfer(instance, status);
  }
  if (status != EFI_ABORTED && instance->Active) QueueReceive(instance);
}

// The child reuses one token and one event for its receives, and Receiving keeps the token from
// being queued twice.
VOID QueueReceive(Mtftp4Instance *Instance) {
  if (Instance->Receiving) return;
  if (!Instance->RxToken.Event &&
      EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ReceiveDone, Instance, &Instance->RxToken.Event)))
    return;
  Instance->RxToken.Status = EFI_NOT_READY;
  Instance->RxToken.Packet.RxData = nullptr;
  Instance->Receiving = TRUE;
  if (EFI_ERROR(Instance->Udp->Receive(Instance->Udp, &Instance->RxToken))) Instance->Receiving = FALSE;
}

// Keep in step with ReadOack and with PrepareRead, whose last branch takes any other known name as
// tsize.
BOOLEAN KnownOption(const UINT8 *Name) {
  return SameText(Name, "blksize") || SameText(Name, "timeout") || SameText(Name, "tsize");
}

}  // namespace

// Checks the token and builds the request in Work without touching the network. Port, tries and
// timeout come from the override if nonzero, else from the configuration, else from a default. A
// request for "a.bin" in octet mode with blksize 1024 takes 2 + 6 + 6 + 8 + 5 = 27 bytes.
EFI_STATUS PrepareRead(Mtftp4Instance *Instance, EFI_MTFTP4_TOKEN *Token, Transfer *Work) {
  if (!Token->Filename || (Token->OptionCount && !Token->OptionList)) return EFI_INVALID_PARAMETER;
  const EFI_MTFTP4_CONFIG_DATA &config = Instance->Config;
  const EFI_MTFTP4_OVERRIDE_DATA *override = Token->OverrideData;
  Work->Token = Token;
  Work->Server = override && !IsZero(override->ServerIp) ? override->ServerIp : config.ServerIp;
  Work->ServerPort = override && override->ServerPort ? override->ServerPort : config.InitialServerPort;
  if (!Work->ServerPort) Work->ServerPort = 69;
  Work->TryCount = override && override->TryCount ? override->TryCount : config.TryCount;
  if (!Work->TryCount) Work->TryCount = kDefaultTryCount;
  Work->Timeout = override && override->TimeoutValue ? override->TimeoutValue : config.TimeoutValue;
  if (!Work->Timeout) Work->Timeout = kDefaultTimeout;
  Work->BlockSize = kDefaultBlockSize;

  UINT8 *at = Work->Sent;
  const UINT8 *limit = Work->Sent + sizeof Work->Sent;
  WriteBigEndian16(at, EFI_MTFTP4_OPCODE_RRQ);
  at += 2;
  static const UINT8 kOctet[] = "octet";
  if (!PutText(&at, limit, Token->Filename) || !PutText(&at, limit, Token->ModeStr ? Token->ModeStr : kOctet))
    return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < Token->OptionCount; ++i) {
    const EFI_MTFTP4_OPTION &option = Token->OptionList[i];
    if (!option.OptionStr || !option.ValueStr) return EFI_INVALID_PARAMETER;
    if (!KnownOption(option.OptionStr)) return EFI_UNSUPPORTED;
    UINT64 value = 0;
    if (!DecimalValue(option.ValueStr, &value)) return EFI_INVALID_PARAMETER;
    if (SameText(option.OptionStr, "blksize")) {
      if (value < kMinBlockSize || value > kMaxBlockSize) return EFI_INVALID_PARAMETER;
      // This is the upper limit for ReadOack. BlockSize stays 512 until an OACK, because a server
      // without option support sends DATA at that size straight away.
      Work->AskedBlockSize = static_cast<UINT16>(value);
    } else if (SameText(option.OptionStr, "timeout")) {
      if (value < 1 || value > 255) return EFI_INVALID_PARAMETER;
      Work->AskedTimeout = TRUE;
    } else {
      Work->AskedSize = TRUE;
    }
    if (!PutText(&at, limit, option.OptionStr) || !PutText(&at, limit, option.ValueStr))
      return EFI_INVALID_PARAMETER;
  }
  Work->SentLength = static_cast<UINT32>(at - Work->Sent);
  Token->Status = EFI_NOT_READY;
  return EFI_SUCCESS;
}

// Needs TPL_CALLBACK and no active transfer, which RunTransfer sees to.
EFI_STATUS StartTransfer(Mtftp4Instance *Instance, Transfer *Work) {
  const EFI_MTFTP4_CONFIG_DATA &config = Instance->Config;
  EFI_UDP4_CONFIG_DATA udp{};
  udp.TimeToLive = 64;
  udp.UseDefaultAddress = config.UseDefaultSetting;
  udp.StationAddress = config.StationIp;
  udp.SubnetMask = config.SubnetMask;
  udp.StationPort = config.LocalPort;
  udp.RemoteAddress = Work->Server;
  EFI_STATUS status = Instance->Udp->Configure(Instance->Udp, &udp);
  if (EFI_ERROR(status)) return status == EFI_NO_MAPPING ? EFI_NO_MAPPING : status;
  EFI_IPv4_ADDRESS gateway = Work->Token->OverrideData && !IsZero(Work->Token->OverrideData->GatewayIp)
                                 ? Work->Token->OverrideData->GatewayIp
                                 : config.GatewayIp;
  if (!config.UseDefaultSetting && !IsZero(gateway)) {
    EFI_IPv4_ADDRESS any = {};
    status = Instance->Udp->Routes(Instance->Udp, FALSE, &any, &any, &gateway);
    if (EFI_ERROR(status) && status != EFI_ACCESS_DENIED) {
      Instance->Udp->Configure(Instance->Udp, nullptr);
      return status;
    }
  }
  Instance->Active = Work;
  // Queued before the request leaves, so a quick answer is not missed.
  QueueReceive(Instance);
  Progress(Instance, Work);
  status = Resend(Instance, Work);
  if (EFI_ERROR(status)) {
    // FinishTransfer would signal the event and could free Work, but here the caller gets the
    // error and still owns the record.
    Instance->Active = nullptr;
    Instance->Udp->Configure(Instance->Udp, nullptr);
  }
  return status;
}

// The loop has no limit of its own and relies on TransferTick to run out of tries, so it must run
// below TPL_CALLBACK. Work stays valid after Done, since FinishTransfer does not free a record
// whose token has no event.
VOID WaitForTransfer(Mtftp4Instance *Instance, Transfer *Work) {
  EFI_EVENT pause = nullptr;
  if (!EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &pause)))
    gBS->SetTimer(pause, TimerPeriodic, 100000);
  while (!Work->Done) {
    Instance->Udp->Poll(Instance->Udp);
    if (pause) gBS->CheckEvent(pause);
  }
  if (pause) gBS->CloseEvent(pause);
}

// Clearing Active first turns a nested or repeated call into a no-op. For a read with an event the
// record is gone on return, so the packet handlers return without using it again.
VOID FinishTransfer(Mtftp4Instance *Instance, EFI_STATUS Status) {
  Transfer *work = Instance->Active;
  if (!work) return;
  Instance->Active = nullptr;
  Instance->Udp->Configure(Instance->Udp, nullptr);
  EFI_MTFTP4_TOKEN *token = work->Token;
  if (!work->InfoOnly) {
    // Reports the true size: 1000 bytes read into a 4096-byte buffer leave 1000 here. A buffer
    // found too small gets the size from tsize, if the server gave one.
    if (Status == EFI_SUCCESS) token->BufferSize = work->Received;
    if (Status == EFI_BUFFER_TOO_SMALL && work->HasSize) token->BufferSize = work->Size;
  }
  token->Status = Status;
  work->Status = Status;
  work->Done = TRUE;
  EFI_EVENT event = token->Event;
  // A read the caller started with an event owns its transfer record: free it here.
  if (event && !work->InfoOnly) FreePool(work);
  // Comes last, because the owner may release the token as soon as the event is signalled.
  if (event) gBS->SignalEvent(event);
}

VOID TransferTick(Mtftp4Instance *Instance) {
  Instance->Clock += kTick;
  Transfer *work = Instance->Active;
  if (!work || work->Done || Instance->Clock < work->Deadline) return;
  EFI_MTFTP4_TOKEN *token = work->Token;
  if (!work->InfoOnly && token->TimeoutCallback) {
    EFI_STATUS status = token->TimeoutCallback(&Instance->Protocol, token);
    if (Instance->Active != work) return;
    if (EFI_ERROR(status)) {
      FinishTransfer(Instance, status);
      return;
    }
  }
  // TryCount includes the first sending: with 3, the first two timeouts resend and the third ends
  // in EFI_TIMEOUT.
  if (++work->Tries >= work->TryCount) {
    FinishTransfer(Instance, EFI_TIMEOUT);
    return;
  }
  // Progress would not do here, since it sets Tries back to 0.
  work->Deadline = Instance->Clock + UINT64(work->Timeout) * kSecond;
  Resend(Instance, work);
}

}  // namespace mtftp4
