// The MTFTP4 protocol of one child and the service binding that makes children.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_kit.h"
#include "mtftp4.h"

namespace mtftp4 {

namespace {

UINT8 kBlockSizeName[] = "blksize";
UINT8 kTimeoutName[] = "timeout";
UINT8 kSizeName[] = "tsize";
UINT8 *gSupportedOptions[] = {kBlockSizeName, kTimeoutName, kSizeName};

BOOLEAN IsZero(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr) == 0; }

BOOLEAN ValidUnicast(const EFI_IPv4_ADDRESS &Address) {
  UINT8 first = Address.Addr[0];
  return !IsZero(Address) && first != 127 && first < 224 && ReadBigEndian32(Address.Addr) != 0xFFFFFFFF;
}

BOOLEAN ValidMask(const EFI_IPv4_ADDRESS &Mask) {
  UINT32 mask = ReadBigEndian32(Mask.Addr);
  return (mask & (~mask >> 1)) == 0;
}

// Raising the TPL returns the old level, and restoring it at once makes this a plain query. A
// blocking call depends on notifications at TPL_CALLBACK, which cannot run while the caller sits
// at that level or above.
BOOLEAN CallerMayBlock() {
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return tpl < TPL_CALLBACK;
}

// Fills ModeData even for an unconfigured child, which gets zeroed ConfigData and the option list
// along with EFI_NOT_STARTED.
EFI_STATUS EFIAPI GetModeData(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_MODE_DATA *ModeData) {
  if (!This || !ModeData) return EFI_INVALID_PARAMETER;
  Mtftp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  SetMem(ModeData, sizeof *ModeData, 0);
  ModeData->ConfigData = instance->Config;
  ModeData->SupportedOptionCount = sizeof gSupportedOptions / sizeof gSupportedOptions[0];
  ModeData->SupportedOptoins = gSupportedOptions;
  return instance->Configured ? EFI_SUCCESS : EFI_NOT_STARTED;
}

// A null ConfigData resets the child and aborts a running transfer, while new settings are refused
// until that transfer ends. Station, mask and gateway are checked only when UseDefaultSetting is
// off, and a zero gateway means none.
EFI_STATUS EFIAPI Configure(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_CONFIG_DATA *ConfigData) {
  if (!This) return EFI_INVALID_PARAMETER;
  if (ConfigData) {
    if (!ValidUnicast(ConfigData->ServerIp)) return EFI_INVALID_PARAMETER;
    if (!ConfigData->UseDefaultSetting &&
        (!ValidUnicast(ConfigData->StationIp) || !ValidMask(ConfigData->SubnetMask) ||
         (!IsZero(ConfigData->GatewayIp) && !ValidUnicast(ConfigData->GatewayIp))))
      return EFI_INVALID_PARAMETER;
  }
  Mtftp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (instance->Active) {
    if (ConfigData) return EFI_ACCESS_DENIED;
    FinishTransfer(instance, EFI_ABORTED);
  }
  if (!ConfigData) {
    instance->Configured = FALSE;
    SetMem(&instance->Config, sizeof instance->Config, 0);
    return EFI_SUCCESS;
  }
  instance->Config = *ConfigData;
  instance->Configured = TRUE;
  return EFI_SUCCESS;
}

// Starts a transfer on the instance; with no event to signal, waits for its end.
EFI_STATUS RunTransfer(Mtftp4Instance *Instance, Transfer *Work, BOOLEAN Wait) {
  {
    // The guard ends with this block, so the TPL is back down before WaitForTransfer; held longer,
    // it would keep out the notifications that finish the transfer. Checking Active and starting
    // under one guard keeps two starts from overlapping.
    TplGuard tpl(TPL_CALLBACK);
    if (!Instance->Configured) return EFI_NOT_STARTED;
    if (Instance->Active) return EFI_ACCESS_DENIED;
    EFI_STATUS status = StartTransfer(Instance, Work);
    // Without Wait, Work must not be touched past this point, since a finished transfer may
    // already have freed it.
    if (EFI_ERROR(status) || !Wait) return status;
  }
  WaitForTransfer(Instance, Work);
  return Work->Status;
}

// Sends a read request but keeps just the answer, which the packet handlers store in Reply. The
// token can live on the stack because the call waits for the end. A reply is handed over even with
// an error status, as when the server sends ERROR, and the caller then owns it.
EFI_STATUS EFIAPI GetInfo(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_OVERRIDE_DATA *OverrideData, UINT8 *Filename,
                          UINT8 *ModeStr, UINT8 OptionCount, EFI_MTFTP4_OPTION *OptionList, UINT32 *PacketLength,
                          EFI_MTFTP4_PACKET **Packet) {
  if (!This || !Filename || !PacketLength || (OptionCount && !OptionList)) return EFI_INVALID_PARAMETER;
  if (!CallerMayBlock()) return EFI_INVALID_PARAMETER;
  if (Packet) *Packet = nullptr;
  *PacketLength = 0;
  Mtftp4Instance *instance = InstanceFromProtocol(This);
  EFI_MTFTP4_TOKEN token{};
  token.OverrideData = OverrideData;
  token.Filename = Filename;
  token.ModeStr = ModeStr;
  token.OptionCount = OptionCount;
  token.OptionList = OptionList;
  PoolPtr<Transfer> work(AllocateZeroPoolOf<Transfer>());
  if (!work) return EFI_OUT_OF_RESOURCES;
  work->InfoOnly = TRUE;
  EFI_STATUS status = PrepareRead(instance, &token, work.Get());
  if (EFI_ERROR(status)) return status;
  status = RunTransfer(instance, work.Get(), TRUE);
  *PacketLength = work->ReplyLength;
  if (Packet)
    *Packet = work->Reply;
  else
    FreePool(work->Reply);
  return status;
}

// Walks the pairs twice: once to count them and prove the packet well formed, then to fill a
// single array. The entries point into Packet, so it must outlive the list.
EFI_STATUS EFIAPI ParseOptions(EFI_MTFTP4_PROTOCOL *This, UINT32 PacketLen, EFI_MTFTP4_PACKET *Packet,
                               UINT32 *OptionCount, EFI_MTFTP4_OPTION **OptionList) {
  if (!This || PacketLen < 2 || !Packet || !OptionCount) return EFI_INVALID_PARAMETER;
  if (ReadBigEndian16(&Packet->OpCode) != EFI_MTFTP4_OPCODE_OACK) return EFI_INVALID_PARAMETER;
  const UINT8 *options = reinterpret_cast<const UINT8 *>(Packet) + 2;
  UINT32 length = PacketLen - 2;
  UINT32 count = 0;
  EFI_STATUS status = WalkOptionPairs(options, length, [&](const UINT8 *, const UINT8 *) {
    ++count;
    return TRUE;
  });
  if (EFI_ERROR(status)) return status;
  *OptionCount = count;
  if (OptionList) *OptionList = nullptr;
  if (count == 0) return EFI_NOT_FOUND;
  if (!OptionList) return EFI_SUCCESS;
  auto *list = AllocateZeroPoolOf<EFI_MTFTP4_OPTION>(count);
  if (!list) return EFI_OUT_OF_RESOURCES;
  UINT32 index = 0;
  WalkOptionPairs(options, length, [&](const UINT8 *Name, const UINT8 *Value) {
    list[index++] = {const_cast<UINT8 *>(Name), const_cast<UINT8 *>(Value)};
    return TRUE;
  });
  *OptionList = list;
  return EFI_SUCCESS;
}

// Without an event the call waits and work is freed on return; with one it returns once the
// request is sent and the record passes to the transfer. Until Release, PoolPtr frees it on each
// failing path.
EFI_STATUS EFIAPI ReadFile(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token) {
  if (!This || !Token) return EFI_INVALID_PARAMETER;
  if (!Token->Event && !CallerMayBlock()) return EFI_INVALID_PARAMETER;
  Mtftp4Instance *instance = InstanceFromProtocol(This);
  PoolPtr<Transfer> work(AllocateZeroPoolOf<Transfer>());
  if (!work) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = PrepareRead(instance, Token, work.Get());
  if (EFI_ERROR(status)) return status;
  if (Token->Event) {
    status = RunTransfer(instance, work.Get(), FALSE);
    // Started, the transfer frees its record when it ends.
    if (!EFI_ERROR(status)) (VOID) work.Release();
    return status;
  }
  return RunTransfer(instance, work.Get(), TRUE);
}

EFI_STATUS EFIAPI WriteFile(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token) {
  if (!This || !Token) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ReadDirectory(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token) {
  if (!This || !Token) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Poll(EFI_MTFTP4_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  Mtftp4Instance *instance = InstanceFromProtocol(This);
  if (!instance->Configured) return EFI_NOT_STARTED;
  return instance->Udp->Poll(instance->Udp);
}

// Runs at TPL_CALLBACK, the level the TplGuard blocks raise to, so it does not interrupt them.
VOID EFIAPI Tick(EFI_EVENT Event, VOID *Context) { TransferTick(static_cast<Mtftp4Instance *>(Context)); }

// Builds the child in the order timer, UDP child, protocol on the handle, list entry, and undoes
// the finished steps in reverse when one fails. PoolPtr holds the memory until the list takes it
// over.
EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Mtftp4Service *service = ServiceFromBinding(This);
  PoolPtr<Mtftp4Instance> instance(AllocateZeroPoolOf<Mtftp4Instance>());
  if (!instance) return EFI_OUT_OF_RESOURCES;
  instance->Signature = kInstanceSignature;
  instance->Service = service;
  InitializeListHead(&instance->Link);
  InitInstanceProtocol(instance.Get());
  EFI_STATUS status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Tick, instance.Get(),
                                       &instance->Timer);
  if (EFI_ERROR(status)) return status;
  VOID *udp = nullptr;
  // The timer may tick before Udp is set; TransferTick then just advances the clock, because
  // Active is null.
  status = gBS->SetTimer(instance->Timer, TimerPeriodic, kTick);
  if (!EFI_ERROR(status))
    status = driver_kit::OpenLowerChild(service->Controller, service->DriverHandle, gEfiUdp4ServiceBindingProtocolGuid,
                                        gEfiUdp4ProtocolGuid, &instance->UdpChild, &udp);
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(instance->Timer);
    return status;
  }
  instance->Udp = static_cast<EFI_UDP4_PROTOCOL *>(udp);
  status = driver_kit::InstallChild(ChildHandle, gEfiMtftp4ProtocolGuid, &instance->Protocol, instance->UdpChild,
                                    gEfiUdp4ProtocolGuid, service->DriverHandle);
  if (EFI_ERROR(status)) {
    driver_kit::CloseLowerChild(service->Controller, service->DriverHandle, gEfiUdp4ServiceBindingProtocolGuid,
                                gEfiUdp4ProtocolGuid, instance->UdpChild);
    gBS->CloseEvent(instance->Timer);
    return status;
  }
  instance->Handle = *ChildHandle;
  TplGuard tpl(TPL_CALLBACK);
  InsertTailList(&service->Instances, &instance.Release()->Link);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Mtftp4Service *service = ServiceFromBinding(This);
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiMtftp4ProtocolGuid, &interface, service->DriverHandle,
                                  ChildHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_UNSUPPORTED;
  auto *protocol = static_cast<EFI_MTFTP4_PROTOCOL *>(interface);
  // Comparing the function pointer shows the interface came from this code before
  // InstanceFromProtocol steps back to the enclosing record and its Signature is read.
  if (protocol->Configure != Configure) return EFI_UNSUPPORTED;
  Mtftp4Instance *instance = InstanceFromProtocol(protocol);
  if (instance->Signature != kInstanceSignature || instance->Service != service) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  // Uninstalling can make a user of the protocol stop and call back into DestroyChild; the inner
  // call succeeds at once and leaves the teardown to the outer one.
  if (instance->Destroying) return EFI_SUCCESS;
  instance->Destroying = TRUE;
  EFI_STATUS status = driver_kit::UninstallChild(ChildHandle, gEfiMtftp4ProtocolGuid, &instance->Protocol,
                                                 instance->UdpChild, gEfiUdp4ProtocolGuid, service->DriverHandle);
  if (EFI_ERROR(status)) {
    instance->Destroying = FALSE;
    return status;
  }
  // Comes before the UDP child is closed, because ending a transfer still calls Udp->Configure.
  FinishTransfer(instance, EFI_ABORTED);
  gBS->CloseEvent(instance->Timer);
  // QueueReceive creates this event on first use, so a child that never started a transfer has
  // none.
  if (instance->RxToken.Event) gBS->CloseEvent(instance->RxToken.Event);
  driver_kit::CloseLowerChild(service->Controller, service->DriverHandle, gEfiUdp4ServiceBindingProtocolGuid,
                              gEfiUdp4ProtocolGuid, instance->UdpChild);
  RemoveEntryList(&instance->Link);
  instance->Signature = 0;
  FreePool(instance);
  return EFI_SUCCESS;
}

}  // namespace

// The order must match the members of EFI_MTFTP4_PROTOCOL. DestroyChild relies on the Configure
// pointer set here to recognise its own children.
VOID InitInstanceProtocol(Mtftp4Instance *Instance) {
  Instance->Protocol = {GetModeData, Configure, GetInfo, ParseOptions, ReadFile, WriteFile, ReadDirectory, Poll};
}

VOID InitServiceBinding(Mtftp4Service *Service) { Service->ServiceBinding = {CreateChild, DestroyChild}; }

// Scans from the head again after each child, since DestroyChild unlinks and frees the one just
// found. Children marked Destroying belong to a call in progress; picking them would loop forever,
// as DestroyChild returns success without removing them. The first failure stops the work with the
// rest still in place.
EFI_STATUS DestroyAllChildren(Mtftp4Service *Service) {
  for (;;) {
    Mtftp4Instance *target = nullptr;
    for (Mtftp4Instance &instance : ListView<Mtftp4Instance, &Mtftp4Instance::Link>(&Service->Instances))
      if (!instance.Destroying) {
        target = &instance;
        break;
      }
    if (!target) return EFI_SUCCESS;
    EFI_STATUS status = DestroyChild(&Service->ServiceBinding, target->Handle);
    if (EFI_ERROR(status)) return status;
  }
}

}  // namespace mtftp4
