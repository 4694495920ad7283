// The DHCP4 protocol of one child, its TransmitReceive exchanges, and the service
// binding that makes children.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "dhcp4.h"
#include "driver_kit.h"

namespace dhcp4 {

namespace {

using Exchanges = ListView<Exchange, &Exchange::Link>;
using Responses = ListView<Response, &Response::Link>;

// A member that blocks polls the network, which needs the caller below TPL_CALLBACK.
BOOLEAN CallerMayBlock() {
  // The firmware has no call that only reads the TPL, so it is raised to the highest level, which
  // is allowed from any level, and put back at once.
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return tpl < TPL_CALLBACK;
}

BOOLEAN IsZero(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr) == 0; }

BOOLEAN ValidClientAddress(const EFI_IPv4_ADDRESS &Address) {
  if (IsZero(Address)) return TRUE;
  UINT8 first = Address.Addr[0];
  return first != 0 && first != 127 && first < 224;
}

// The lease belongs to the service, so every child sees the same state and addresses, but only the
// owner sees the configuration. The pointers inside ConfigData and the reply packet are the
// service's own, not copies, so ForgetConfig ends the life of the timeouts and options a caller
// got here.
EFI_STATUS EFIAPI GetModeData(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_MODE_DATA *ModeData) {
  if (!This || !ModeData) return EFI_INVALID_PARAMETER;
  Dhcp4Instance *instance = InstanceFromProtocol(This);
  Dhcp4Service *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  SetMem(ModeData, sizeof *ModeData, 0);
  ModeData->State = service->State;
  if (service->Owner == instance) ModeData->ConfigData = service->Config;
  ModeData->ClientAddress = service->ClientAddress;
  CopyMem(&ModeData->ClientMacAddress, &service->Mac, sizeof service->Mac);
  ModeData->ServerAddress = service->ServerAddress;
  ModeData->RouterAddress = service->RouterAddress;
  ModeData->SubnetMask = service->SubnetMask;
  ModeData->LeaseTime = service->LeaseTime;
  ModeData->ReplyPacket = service->Reply;
  return EFI_SUCCESS;
}

// A private copy of the caller's configuration: the timeouts and options it points to.
EFI_STATUS CopyConfig(Dhcp4Service *Service, const EFI_DHCP4_CONFIG_DATA *Config) {
  // An option takes its code byte, its length byte and its data, so two options with 4 and 1 data
  // bytes need 6 + 3 = 9 bytes.
  UINTN bytes = 0;
  for (UINT32 i = 0; i < Config->OptionCount; ++i) bytes += 2 + Config->OptionList[i]->Length;
  // Everything is allocated into these owners before the service is touched. A failed allocation
  // returns with the old configuration still in force, and what was already allocated is freed.
  PoolPtr<UINT32> discover, request;
  PoolPtr<EFI_DHCP4_PACKET_OPTION *> options;
  PoolPtr<UINT8> option_bytes;
  if (Config->DiscoverTryCount) {
    discover.Reset(static_cast<UINT32 *>(AllocateCopyPool(sizeof(UINT32) * Config->DiscoverTryCount,
                                                          Config->DiscoverTimeout)));
    if (!discover) return EFI_OUT_OF_RESOURCES;
  }
  if (Config->RequestTryCount) {
    request.Reset(
        static_cast<UINT32 *>(AllocateCopyPool(sizeof(UINT32) * Config->RequestTryCount, Config->RequestTimeout)));
    if (!request) return EFI_OUT_OF_RESOURCES;
  }
  if (Config->OptionCount) {
    options.Reset(AllocateZeroPoolOf<EFI_DHCP4_PACKET_OPTION *>(Config->OptionCount));
    option_bytes.Reset(static_cast<UINT8 *>(AllocateZeroPool(bytes)));
    if (!options || !option_bytes) return EFI_OUT_OF_RESOURCES;
    // The options are packed end to end in one block, and the pointer table refers into it, so the
    // table and the block must be replaced and freed together.
    UINT8 *at = option_bytes.Get();
    for (UINT32 i = 0; i < Config->OptionCount; ++i) {
      UINTN size = 2 + Config->OptionList[i]->Length;
      CopyMem(at, Config->OptionList[i], size);
      options[i] = reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(at);
      at += size;
    }
  }
  // Nothing below can fail. The copies are finished before the old buffers go, so a caller may
  // pass back the pointers it got from GetModeData.
  ForgetConfig(Service);
  // This brings over the caller's pointers too; the assignments below replace them with the
  // private copies, or with null where the count is zero.
  Service->Config = *Config;
  Service->DiscoverTimeouts = discover.Release();
  Service->RequestTimeouts = request.Release();
  Service->Options = options.Release();
  Service->OptionBytes = option_bytes.Release();
  Service->Config.DiscoverTimeout = Service->DiscoverTimeouts;
  Service->Config.RequestTimeout = Service->RequestTimeouts;
  Service->Config.OptionList = Service->Options;
  return EFI_SUCCESS;
}

// A configuration makes this child the owner of the service's single DHCP process; a null one
// gives ownership up. Arguments are checked before the TPL is raised and before anything changes.
EFI_STATUS EFIAPI Configure(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_CONFIG_DATA *Config) {
  if (!This) return EFI_INVALID_PARAMETER;
  if (Config) {
    if ((Config->DiscoverTryCount && !Config->DiscoverTimeout) ||
        (Config->RequestTryCount && !Config->RequestTimeout) || (Config->OptionCount && !Config->OptionList) ||
        !ValidClientAddress(Config->ClientAddress))
      return EFI_INVALID_PARAMETER;
    // CopyConfig reads through every one of these pointers without looking again.
    for (UINT32 i = 0; i < Config->OptionCount; ++i)
      if (!Config->OptionList[i]) return EFI_INVALID_PARAMETER;
  }
  Dhcp4Instance *instance = InstanceFromProtocol(This);
  Dhcp4Service *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!Config) {
    // A child that is not the owner has nothing to give up, so its null configuration succeeds and
    // leaves the owner's process alone.
    if (service->Owner == instance) {
      StopProcess(service);
      ForgetConfig(service);
      service->Owner = nullptr;
    }
    return EFI_SUCCESS;
  }
  // Another child may take over the service only while it is stopped; in any other state the
  // current owner keeps it.
  if (service->Owner && service->Owner != instance && service->State != Dhcp4Stopped) return EFI_ALREADY_STARTED;
  EFI_DHCP4_STATE state = service->State;
  // The configuration may not change in the middle of an exchange such as selecting, requesting or
  // renewing.
  if (state != Dhcp4Stopped && state != Dhcp4Init && state != Dhcp4InitReboot && state != Dhcp4Bound)
    return EFI_ACCESS_DENIED;
  EFI_STATUS status = CopyConfig(service, Config);
  if (EFI_ERROR(status)) return status;
  ++service->Generation;
  service->Owner = instance;
  if (state != Dhcp4Bound) service->State = IsZero(Config->ClientAddress) ? Dhcp4Init : Dhcp4InitReboot;
  return EFI_SUCCESS;
}

// The two errors tell the caller why it may not drive the process: another child holds a service
// that is not stopped, or this child has to call Configure first.
EFI_STATUS OwnerOnly(Dhcp4Instance *Instance) {
  Dhcp4Service *service = Instance->Service;
  if (service->Owner == Instance) return EFI_SUCCESS;
  return service->Owner && service->State != Dhcp4Stopped ? EFI_ALREADY_STARTED : EFI_NOT_STARTED;
}

// With an event the call returns as soon as the process has started; without one it waits for the
// end and returns the process's result.
EFI_STATUS EFIAPI Start(EFI_DHCP4_PROTOCOL *This, EFI_EVENT CompletionEvent) {
  if (!This) return EFI_INVALID_PARAMETER;
  if (!CompletionEvent && !CallerMayBlock()) return EFI_INVALID_PARAMETER;
  Dhcp4Instance *instance = InstanceFromProtocol(This);
  Dhcp4Service *service = instance->Service;
  {
    // The guard must end before WaitForProcess. Receive notifications run at TPL_CALLBACK, so a
    // wait at that level would keep out the replies it is waiting for.
    TplGuard tpl(TPL_CALLBACK);
    EFI_STATUS status = OwnerOnly(instance);
    if (!EFI_ERROR(status)) status = StartProcess(service, CompletionEvent);
    if (EFI_ERROR(status) || CompletionEvent) return status;
  }
  WaitForProcess(service);
  return service->Result;
}

// Ownership, blocking and the guard's scope work as in Start; only the process that is begun
// differs.
EFI_STATUS EFIAPI RenewRebind(EFI_DHCP4_PROTOCOL *This, BOOLEAN RebindRequest, EFI_EVENT CompletionEvent) {
  if (!This) return EFI_INVALID_PARAMETER;
  if (!CompletionEvent && !CallerMayBlock()) return EFI_INVALID_PARAMETER;
  Dhcp4Instance *instance = InstanceFromProtocol(This);
  Dhcp4Service *service = instance->Service;
  {
    TplGuard tpl(TPL_CALLBACK);
    EFI_STATUS status = OwnerOnly(instance);
    if (!EFI_ERROR(status)) status = RenewProcess(service, RebindRequest, CompletionEvent);
    if (EFI_ERROR(status) || CompletionEvent) return status;
  }
  WaitForProcess(service);
  return service->Result;
}

EFI_STATUS EFIAPI Release(EFI_DHCP4_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  Dhcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  EFI_STATUS status = OwnerOnly(instance);
  // OwnerOnly's answer for a service held by another child is reported here as a denied access;
  // EFI_NOT_STARTED passes through.
  if (EFI_ERROR(status)) return status == EFI_ALREADY_STARTED ? EFI_ACCESS_DENIED : status;
  return ReleaseLease(instance->Service);
}

// Stopping from a child that is not the owner succeeds without effect. Unlike a null Configure,
// this does not itself clear the owner or the configuration.
EFI_STATUS EFIAPI Stop(EFI_DHCP4_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  Dhcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (instance->Service->Owner != instance) return EFI_SUCCESS;
  StopProcess(instance->Service);
  return EFI_SUCCESS;
}

// With a Count of zero the list is never read, so it may then be null.
BOOLEAN Listed(UINT8 Code, UINT32 Count, const UINT8 *List) {
  for (UINT32 i = 0; i < Count; ++i)
    if (List[i] == Code) return TRUE;
  return FALSE;
}

// The seed is walked twice with the same keep rule: once to measure the new packet and once to
// write it. The two passes must agree, because the buffer is sized from the first.
EFI_STATUS EFIAPI Build(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_PACKET *SeedPacket, UINT32 DeleteCount,
                        UINT8 *DeleteList, UINT32 AppendCount, EFI_DHCP4_PACKET_OPTION *AppendList[],
                        EFI_DHCP4_PACKET **NewPacketOut) {
  if (!This || !SeedPacket || !NewPacketOut || (DeleteCount && !DeleteList) || (AppendCount && !AppendList) ||
      SeedPacket->Size < SeedPacket->Length)
    return EFI_INVALID_PARAMETER;
  // Pad and End are single bytes without a length, so they cannot be written as ordinary options;
  // the one End is added after all the others.
  for (UINT32 i = 0; i < AppendCount; ++i)
    if (!AppendList[i] || AppendList[i]->OpCode == kOptPad || AppendList[i]->OpCode == kOptEnd)
      return EFI_INVALID_PARAMETER;
  const UINT8 *seed = MessageOf(SeedPacket);
  UINT32 seed_length = SeedPacket->Length;
  UINT8 overload = 0;
  UINTN bytes = 0;
  // Appended options take the place of the seed's options with the same code.
  auto keep = [&](const EFI_DHCP4_PACKET_OPTION *Option) {
    // The new packet holds all its options in the option field, so a kept overload option would
    // send readers to fields that no longer carry any.
    if (Option->OpCode == kOptOverload) return FALSE;
    if (Listed(Option->OpCode, DeleteCount, DeleteList)) return FALSE;
    for (UINT32 i = 0; i < AppendCount; ++i)
      if (AppendList[i]->OpCode == Option->OpCode) return FALSE;
    return TRUE;
  };
  // This pass also checks that the seed is well formed, which is why the second walk's status can
  // be ignored.
  EFI_STATUS status = WalkOptions(seed, seed_length, [&](const EFI_DHCP4_PACKET_OPTION *Option) {
    if (Option->OpCode == kOptOverload && Option->Length == 1) overload = Option->Data[0];
    if (keep(Option)) bytes += 2 + Option->Length;
    return TRUE;
  });
  if (EFI_ERROR(status)) return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < AppendCount; ++i) bytes += 2 + AppendList[i]->Length;
  // The last byte is for End. Kept and appended options of 9 bytes in total give a size of
  // kFixedLength + 10.
  UINT32 size = static_cast<UINT32>(kFixedLength + bytes + 1);
  EFI_DHCP4_PACKET *packet = NewPacket(size);
  if (!packet) return EFI_OUT_OF_RESOURCES;
  UINT8 *message = reinterpret_cast<UINT8 *>(&packet->Dhcp4);
  CopyMem(message, seed, kFixedLength);
  // Options moved out of the file and server-name fields come back into the option field.
  if (overload & 1) SetMem(&packet->Dhcp4.Header.BootFileName, 128, 0);
  // The overload value is a bit set: 1 is the boot file field, 2 the server name, and 3 clears
  // both.
  if (overload & 2) SetMem(&packet->Dhcp4.Header.ServerName, 64, 0);
  OptionWriter out(message + kFixedLength, message + size);
  WalkOptions(seed, seed_length, [&](const EFI_DHCP4_PACKET_OPTION *Option) {
    if (keep(Option)) out.Put(Option->OpCode, Option->Length, Option->Data);
    return TRUE;
  });
  // Appended options follow the kept ones in the caller's order.
  for (UINT32 i = 0; i < AppendCount; ++i) out.Put(AppendList[i]->OpCode, AppendList[i]->Length, AppendList[i]->Data);
  out.PutEnd();
  // Size is the room allocated and Length the part written. The packet comes from the pool and now
  // belongs to the caller.
  packet->Length = static_cast<UINT32>(out.At() - message);
  *NewPacketOut = packet;
  return EFI_SUCCESS;
}

// OptionCount is the list's capacity on entry and the number of options on return. With room for 3
// and a packet of 5, the count becomes 5, the list is left untouched and the caller can try again
// with a larger one.
EFI_STATUS EFIAPI Parse(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_PACKET *Packet, UINT32 *OptionCount,
                        EFI_DHCP4_PACKET_OPTION *PacketOptionList[]) {
  if (!This || !Packet || !OptionCount || (*OptionCount && !PacketOptionList)) return EFI_INVALID_PARAMETER;
  if (Packet->Size < Packet->Length) return EFI_INVALID_PARAMETER;
  UINT32 count = 0;
  if (EFI_ERROR(CountOptions(MessageOf(Packet), Packet->Length, &count))) return EFI_INVALID_PARAMETER;
  if (*OptionCount < count) {
    *OptionCount = count;
    return EFI_BUFFER_TOO_SMALL;
  }
  UINT32 index = 0;
  WalkOptions(MessageOf(Packet), Packet->Length, [&](const EFI_DHCP4_PACKET_OPTION *Option) {
    // No option is copied: the list gets the pointers the walk yields, so it is usable only while
    // the packet is.
    PacketOptionList[index++] = const_cast<EFI_DHCP4_PACKET_OPTION *>(Option);
    return TRUE;
  });
  *OptionCount = count;
  return EFI_SUCCESS;
}

// Hands the responses over as one pool block of packets laid end to end, each Size
// rounded up to 8 so that the next starts aligned.
VOID FinishExchange(Exchange *Work, EFI_STATUS Status) {
  // The token is kept aside because Work is freed before the token is completed. Every accepted
  // exchange ends here, whether by its deadline or by an abort.
  EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN *token = Work->Token;
  token->ResponseCount = 0;
  token->ResponseList = nullptr;
  // A deadline arrives as success, since it is also how an exchange with responses ends; without
  // any it becomes a timeout.
  if (Status == EFI_SUCCESS && Work->ResponseCount == 0) Status = EFI_TIMEOUT;
  if (Status == EFI_SUCCESS) {
    // DeliverToExchanges added up ResponseBytes with the same header size and rounding as the loop
    // below, so the packets fill the block exactly. A change to one must be made in the other.
    auto *block = static_cast<UINT8 *>(AllocateZeroPool(Work->ResponseBytes));
    if (!block) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      UINT8 *at = block;
      for (Response &response : Responses(&Work->Responses)) {
        auto *packet = reinterpret_cast<EFI_DHCP4_PACKET *>(at);
        // A response of 301 bytes gets a Size of 304, and one of 304 keeps 304. Length stays
        // exact.
        packet->Size = (response.Length + 7) & ~7u;
        packet->Length = response.Length;
        CopyMem(&packet->Dhcp4, response.Message, response.Length);
        at += offsetof(EFI_DHCP4_PACKET, Dhcp4) + packet->Size;
      }
      token->ResponseCount = Work->ResponseCount;
      token->ResponseList = reinterpret_cast<EFI_DHCP4_PACKET *>(block);
    }
  }
  // The responses are freed on every outcome, since the token received copies. Freeing inside the
  // loop relies on ListView having fetched the next link before the body runs.
  for (Response &response : Responses(&Work->Responses)) {
    RemoveEntryList(&response.Link);
    FreePool(&response);
  }
  RemoveEntryList(&Work->Link);
  FreePool(Work->Listen);
  FreePool(Work);
  // The status comes after the response fields because a blocked TransmitReceive takes any value
  // but EFI_NOT_READY as the end. The event comes last, when the exchange is already off the list
  // and its token can be used again.
  token->Status = Status;
  if (token->CompletionEvent) gBS->SignalEvent(token->CompletionEvent);
}

// Each call unlinks and frees the entry it is given, so the list is empty afterwards. Responses
// already collected are dropped.
VOID AbortExchanges(Dhcp4Instance *Instance) {
  for (Exchange &work : Exchanges(&Instance->Exchanges)) FinishExchange(&work, EFI_ABORTED);
}

// Sends the caller's packet and gathers the replies that carry its Xid. DeliverToExchanges
// collects them and AgeExchanges ends the exchange at its deadline, so even a prompt reply does
// not complete the token early.
EFI_STATUS EFIAPI TransmitReceive(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN *Token) {
  if (!This || !Token || !Token->Packet || (Token->ListenPointCount && !Token->ListenPoints) ||
      IsZero(Token->RemoteAddress) || Token->Packet->Size < Token->Packet->Length)
    return EFI_INVALID_PARAMETER;
  // The count is not needed; the walk only proves the options well formed before the packet is
  // sent.
  UINT32 ignored = 0;
  if (EFI_ERROR(CountOptions(MessageOf(Token->Packet), Token->Packet->Length, &ignored)))
    return EFI_INVALID_PARAMETER;
  if (!Token->CompletionEvent && !CallerMayBlock()) return EFI_INVALID_PARAMETER;
  Dhcp4Instance *instance = InstanceFromProtocol(This);
  Dhcp4Service *service = instance->Service;
  {
    TplGuard tpl(TPL_CALLBACK);
    UINT32 xid = ReadBigEndian32(&Token->Packet->Dhcp4.Header.Xid);
    // Replies are matched by Xid, so two exchanges of one child with the same Xid could not be
    // told apart. A token can likewise report only one exchange at a time.
    for (Exchange &work : Exchanges(&instance->Exchanges))
      if (work.Xid == xid || work.Token == Token) return EFI_ALREADY_STARTED;
    auto *work = AllocateZeroPoolOf<Exchange>();
    if (!work) return EFI_OUT_OF_RESOURCES;
    // Without listen points one zeroed entry stands in, which accepts any destination address on
    // the client port.
    work->ListenCount = Token->ListenPointCount ? Token->ListenPointCount : 1;
    work->Listen = AllocateZeroPoolOf<EFI_DHCP4_LISTEN_POINT>(work->ListenCount);
    if (!work->Listen) {
      FreePool(work);
      return EFI_OUT_OF_RESOURCES;
    }
    if (Token->ListenPointCount)
      CopyMem(work->Listen, Token->ListenPoints, sizeof(EFI_DHCP4_LISTEN_POINT) * Token->ListenPointCount);
    else
      work->Listen[0].ListenPort = kClientPort;
    work->Instance = instance;
    work->Token = Token;
    work->Xid = xid;
    // A timeout of zero counts as one second. The product is taken in 64 bits so that a large
    // timeout does not wrap.
    work->Deadline = service->Clock + UINT64(Token->TimeoutValue ? Token->TimeoutValue : 1) * kSecond;
    InitializeListHead(&work->Responses);
    // The source is the first listen point's address, else the leased one.
    EFI_IPv4_ADDRESS source = work->Listen[0].ListenAddress;
    if (IsZero(source) && service->State == Dhcp4Bound) source = service->ClientAddress;
    UINT16 source_port = work->Listen[0].ListenPort ? work->Listen[0].ListenPort : kClientPort;
    // Only the lease server's hardware address is known. For any other remote address null is
    // passed, and SendDatagram then broadcasts the frame.
    BOOLEAN to_server = !IsZero(service->ServerAddress) &&
                        CompareMem(&Token->RemoteAddress, &service->ServerAddress, 4) == 0;
    Token->Status = EFI_NOT_READY;
    Token->ResponseCount = 0;
    Token->ResponseList = nullptr;
    EFI_STATUS status = SendDatagram(service, source, Token->RemoteAddress, to_server ? &service->ServerMac : nullptr,
                                     source_port, Token->RemotePort ? Token->RemotePort : kServerPort,
                                     &Token->Packet->Dhcp4, Token->Packet->Length);
    if (EFI_ERROR(status)) {
      FreePool(work->Listen);
      FreePool(work);
      return status;
    }
    // The exchange is listed only once the send has succeeded, so the failure path has nothing to
    // unlink. No reply can be missed in between, because ReceiveDone cannot run while this guard
    // holds TPL_CALLBACK.
    InsertTailList(&instance->Exchanges, &work->Link);
    if (Token->CompletionEvent) return EFI_SUCCESS;
  }
  // The loop below ends on the token's status alone, so the wait works even when this timer cannot
  // be created.
  EFI_EVENT pause = nullptr;
  if (!EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &pause)))
    gBS->SetTimer(pause, TimerPeriodic, 100000);
  // The TPL is back at the caller's level here, so notifications can run and finish the exchange.
  // Only the token is read, because the exchange itself may already be freed.
  while (Token->Status == EFI_NOT_READY) {
    service->Mnp->Poll(service->Mnp);
    if (pause) gBS->CheckEvent(pause);
  }
  if (pause) gBS->CloseEvent(pause);
  return Token->Status;
}

EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Dhcp4Service *service = ServiceFromBinding(This);
  PoolPtr<Dhcp4Instance> instance(AllocateZeroPoolOf<Dhcp4Instance>());
  if (!instance) return EFI_OUT_OF_RESOURCES;
  // The instance is complete before InstallChild publishes it, since others can find and call the
  // protocol from that moment. Until the list takes it over, PoolPtr frees it on any failure.
  instance->Signature = kInstanceSignature;
  instance->Service = service;
  InitializeListHead(&instance->Link);
  InitializeListHead(&instance->Exchanges);
  InitInstanceProtocol(instance.Get());
  EFI_STATUS status = driver_kit::InstallChild(ChildHandle, gEfiDhcp4ProtocolGuid, &instance->Protocol,
                                               service->MnpChild, gEfiManagedNetworkProtocolGuid, service->DriverHandle);
  if (EFI_ERROR(status)) return status;
  instance->Handle = *ChildHandle;
  TplGuard tpl(TPL_CALLBACK);
  InsertTailList(&service->Instances, &instance.Release()->Link);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Dhcp4Service *service = ServiceFromBinding(This);
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiDhcp4ProtocolGuid, &interface, service->DriverHandle, ChildHandle,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_UNSUPPORTED;
  auto *protocol = static_cast<EFI_DHCP4_PROTOCOL *>(interface);
  // The handle may carry another driver's DHCP4 protocol. The function pointer shows whether it is
  // one of ours before InstanceFromProtocol treats the memory around it as a Dhcp4Instance.
  if (protocol->Configure != Configure) return EFI_UNSUPPORTED;
  Dhcp4Instance *instance = InstanceFromProtocol(protocol);
  if (instance->Signature != kInstanceSignature || instance->Service != service) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  // Uninstalling the protocol can make drivers above disconnect, and they may ask to destroy this
  // same child again. The nested call succeeds at once and leaves the work to the outer one.
  if (instance->Destroying) return EFI_SUCCESS;
  instance->Destroying = TRUE;
  EFI_STATUS status = driver_kit::UninstallChild(ChildHandle, gEfiDhcp4ProtocolGuid, &instance->Protocol,
                                                 service->MnpChild, gEfiManagedNetworkProtocolGuid,
                                                 service->DriverHandle);
  // Someone still uses the protocol, so the child stays whole: nothing of its process or exchanges
  // has been touched, and a later attempt is possible.
  if (EFI_ERROR(status)) {
    instance->Destroying = FALSE;
    return status;
  }
  if (service->Owner == instance) {
    StopProcess(service);
    ForgetConfig(service);
    service->Owner = nullptr;
  }
  // Callers still waiting on a token are told before the instance goes, and no exchange is left
  // pointing to freed memory.
  AbortExchanges(instance);
  RemoveEntryList(&instance->Link);
  instance->Signature = 0;
  FreePool(instance);
  return EFI_SUCCESS;
}

// One matching listen point is enough. The port must agree, with zero standing for the client
// port; then the address may be unset, equal to the destination, or covered by a broadcast.
BOOLEAN Listens(const Exchange &Work, const EFI_IPv4_ADDRESS &Destination, UINT16 Port) {
  for (UINT32 i = 0; i < Work.ListenCount; ++i) {
    const EFI_DHCP4_LISTEN_POINT &point = Work.Listen[i];
    if ((point.ListenPort ? point.ListenPort : kClientPort) != Port) continue;
    if (IsZero(point.ListenAddress) || CompareMem(&point.ListenAddress, &Destination, 4) == 0 ||
        ReadBigEndian32(Destination.Addr) == 0xFFFFFFFF)
      return TRUE;
    // The subnet's own broadcast address.
    UINT32 mask = ReadBigEndian32(point.SubnetMask.Addr);
    UINT32 net = ReadBigEndian32(point.ListenAddress.Addr) & mask;
    if (mask && (ReadBigEndian32(Destination.Addr) & mask) == net && (ReadBigEndian32(Destination.Addr) | mask) == ~0u)
      return TRUE;
  }
  return FALSE;
}

}  // namespace

// A message goes to every matching exchange of every child, each with its own copy. The caller
// must have checked that Length covers the fixed header, which is read here without a test.
VOID DeliverToExchanges(Dhcp4Service *Service, const EFI_IPv4_ADDRESS &Destination, UINT16 Port,
                        const UINT8 *Message, UINT32 Length) {
  auto *header = reinterpret_cast<const EFI_DHCP4_HEADER *>(Message);
  // Op code 2 marks a reply; requests from other clients are ignored.
  if (header->OpCode != 2) return;
  UINT32 xid = ReadBigEndian32(&header->Xid);
  for (Dhcp4Instance &instance : ListView<Dhcp4Instance, &Dhcp4Instance::Link>(&Service->Instances))
    for (Exchange &work : Exchanges(&instance.Exchanges)) {
      // Once an exchange holds kMaxResponses, further replies are dropped and it still waits for
      // its deadline.
      if (work.Xid != xid || work.ResponseCount >= kMaxResponses || !Listens(work, Destination, Port)) continue;
      auto *response = static_cast<Response *>(AllocateZeroPool(sizeof(Response) + Length));
      // Without memory only this exchange misses the reply; the others still get theirs.
      if (!response) continue;
      response->Length = Length;
      CopyMem(response->Message, Message, Length);
      InsertTailList(&work.Responses, &response->Link);
      ++work.ResponseCount;
      work.ResponseBytes += offsetof(EFI_DHCP4_PACKET, Dhcp4) + ((Length + 7) & ~7u);
    }
}

// Needs the service's Clock to advance, since it is compared with the deadline set in
// TransmitReceive. Success is passed even if nothing arrived; FinishExchange sorts that out.
VOID AgeExchanges(Dhcp4Service *Service) {
  for (Dhcp4Instance &instance : ListView<Dhcp4Instance, &Dhcp4Instance::Link>(&Service->Instances))
    for (Exchange &work : Exchanges(&instance.Exchanges))
      if (Service->Clock >= work.Deadline) FinishExchange(&work, EFI_SUCCESS);
}

VOID ForgetConfig(Dhcp4Service *Service) {
  FreePool(Service->DiscoverTimeouts);
  FreePool(Service->RequestTimeouts);
  FreePool(Service->Options);
  FreePool(Service->OptionBytes);
  // The pointers are cleared so that a later CopyConfig or a second call does not free them again.
  // Config is wiped as well because it holds the same addresses.
  Service->DiscoverTimeouts = Service->RequestTimeouts = nullptr;
  Service->Options = nullptr;
  Service->OptionBytes = nullptr;
  SetMem(&Service->Config, sizeof Service->Config, 0);
}

VOID InitInstanceProtocol(Dhcp4Instance *Instance) {
  // The entries are filled by position, so their order must follow the members of
  // EFI_DHCP4_PROTOCOL.
  Instance->Protocol = {GetModeData, Configure, Start, RenewRebind, Release, Stop, Build, TransmitReceive, Parse};
}

VOID InitServiceBinding(Dhcp4Service *Service) { Service->ServiceBinding = {CreateChild, DestroyChild}; }

// The search restarts from the head after each child, because DestroyChild frees the entry and may
// bring down others. Children already being destroyed are passed over, or the loop would pick them
// forever. The first refusal ends it and leaves the remaining children in place.
EFI_STATUS DestroyAllChildren(Dhcp4Service *Service) {
  for (;;) {
    Dhcp4Instance *target = nullptr;
    for (Dhcp4Instance &instance : ListView<Dhcp4Instance, &Dhcp4Instance::Link>(&Service->Instances))
      if (!instance.Destroying) {
        target = &instance;
        break;
      }
    if (!target) return EFI_SUCCESS;
    EFI_STATUS status = DestroyChild(&Service->ServiceBinding, target->Handle);
    if (EFI_ERROR(status)) return status;
  }
}

}  // namespace dhcp4
