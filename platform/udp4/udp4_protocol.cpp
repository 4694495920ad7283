// The UDP4 protocol of one child and the service binding that makes children.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_kit.h"
#include "udp4.h"

namespace udp4 {

namespace {

using Instances = ListView<Udp4Instance, &Udp4Instance::Link>;
using Tokens = ListView<TokenEntry, &TokenEntry::Link>;
using Records = ListView<TxRecord, &TxRecord::Link>;
using Wraps = ListView<RxWrap, &RxWrap::Link>;

BOOLEAN IsZero(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr) == 0; }

BOOLEAN ValidStation(const EFI_IPv4_ADDRESS &Address, const EFI_IPv4_ADDRESS &Mask) {
  UINT32 address = ReadBigEndian32(Address.Addr), mask = ReadBigEndian32(Mask.Addr);
  if (mask & (~mask >> 1)) return FALSE;  // not contiguous
  UINT8 first = Address.Addr[0];
  if (first == 0 || first == 127 || first >= 224) return FALSE;
  // Neither the subnet's own address nor its broadcast, on a subnet that has hosts.
  if (mask && mask != 0xFFFFFFFF && ((address & ~mask) == 0 || (address | mask) == 0xFFFFFFFF)) return FALSE;
  return TRUE;
}

// Looks only at configured instances of this service and compares the port alone, so the same port
// on a different station address counts as in use.
BOOLEAN PortInUse(Udp4Service *Service, Udp4Instance *Self, UINT16 Port) {
  for (Udp4Instance &other : Instances(&Service->Instances))
    if (&other != Self && other.Configured && other.Config.StationPort == Port) return TRUE;
  return FALSE;
}

// Walks the range 49152 to 65535 from where the last call stopped, wrapping at the top, and tries
// each of its 16384 ports at most once. Moving on after each pick makes it unlikely that a port
// just released is handed out again at once.
EFI_STATUS PickPort(Udp4Service *Service, Udp4Instance *Self, UINT16 *Port) {
  for (UINT32 tries = 0; tries < 65536 - kFirstEphemeralPort; ++tries) {
    UINT16 port = Service->NextPort;
    Service->NextPort = port == 0xFFFF ? kFirstEphemeralPort : static_cast<UINT16>(port + 1);
    if (!PortInUse(Service, Self, port)) {
      *Port = port;
      return EFI_SUCCESS;
    }
  }
  return EFI_OUT_OF_RESOURCES;
}

// Also matches on the event, because two pending tokens sharing one event could not be told apart
// when it is signalled.
BOOLEAN TokenQueued(Udp4Instance *Instance, EFI_UDP4_COMPLETION_TOKEN *Token) {
  for (TokenEntry &entry : Tokens(&Instance->RxTokens))
    if (entry.Token == Token || entry.Token->Event == Token->Event) return TRUE;
  for (TxRecord &record : Records(&Instance->Sending))
    if (record.Token == Token || record.Token->Event == Token->Event) return TRUE;
  return FALSE;
}

// Only a request for ConfigData needs a configured instance; the other outputs come from the IPv4
// child either way.
EFI_STATUS EFIAPI GetModeData(EFI_UDP4_PROTOCOL *This, EFI_UDP4_CONFIG_DATA *ConfigData,
                              EFI_IP4_MODE_DATA *Ip4ModeData, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData,
                              EFI_SIMPLE_NETWORK_MODE *SnpModeData) {
  if (!This) return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (ConfigData && !instance->Configured) return EFI_NOT_STARTED;
  if (ConfigData) *ConfigData = instance->Config;
  return instance->Ip->GetModeData(instance->Ip, Ip4ModeData, MnpConfigData, SnpModeData);
}

// A null ConfigData resets the instance, and a configured one must be reset before it takes new
// settings. They go to the IPv4 child before they are stored, so a refusal leaves the instance
// unconfigured.
EFI_STATUS EFIAPI Configure(EFI_UDP4_PROTOCOL *This, EFI_UDP4_CONFIG_DATA *ConfigData) {
  if (!This) return EFI_INVALID_PARAMETER;
  if (ConfigData && !ConfigData->UseDefaultAddress &&
      !ValidStation(ConfigData->StationAddress, ConfigData->SubnetMask))
    return EFI_INVALID_PARAMETER;
  if (ConfigData && !IsZero(ConfigData->RemoteAddress) && ConfigData->RemoteAddress.Addr[0] >= 224)
    return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  Udp4Service *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!ConfigData) {
    ResetInstance(instance);
    return EFI_SUCCESS;
  }
  if (instance->Configured) return EFI_ALREADY_STARTED;
  // Works on a copy, so that a picked port ends up in the stored Config without changing the
  // caller's structure.
  EFI_UDP4_CONFIG_DATA config = *ConfigData;
  if (config.StationPort == 0) {
    EFI_STATUS status = PickPort(service, instance, &config.StationPort);
    if (EFI_ERROR(status)) return status;
  } else if (!config.AllowDuplicatePort && PortInUse(service, instance, config.StationPort)) {
    return EFI_ACCESS_DENIED;
  }
  EFI_IP4_CONFIG_DATA ip{};
  ip.DefaultProtocol = kUdpProtocol;
  // Lets IPv4 hand over the ICMP errors that IpReceiveDone turns into IcmpError.
  ip.AcceptIcmpErrors = TRUE;
  ip.AcceptBroadcast = config.AcceptBroadcast;
  ip.AcceptPromiscuous = config.AcceptPromiscuous;
  ip.UseDefaultAddress = config.UseDefaultAddress;
  ip.StationAddress = config.StationAddress;
  ip.SubnetMask = config.SubnetMask;
  ip.TypeOfService = config.TypeOfService;
  ip.TimeToLive = config.TimeToLive;
  ip.DoNotFragment = config.DoNotFragment;
  EFI_STATUS status = instance->Ip->Configure(instance->Ip, &ip);
  // Without an address yet (configuration still running) the instance stands configured.
  if (EFI_ERROR(status) && status != EFI_NO_MAPPING) return status;
  instance->Config = config;
  instance->Configured = TRUE;
  instance->IcmpError = EFI_SUCCESS;
  // If IPv4 refuses this receive, for example while it has no address, TimerTick asks again.
  QueueIpReceive(instance);
  // EFI_NO_MAPPING reaches the caller although the instance is now configured; repeating the call
  // would return EFI_ALREADY_STARTED.
  return status;
}

EFI_STATUS EFIAPI Groups(EFI_UDP4_PROTOCOL *This, BOOLEAN JoinFlag, EFI_IPv4_ADDRESS *MulticastAddress) {
  if (!This || (JoinFlag && !MulticastAddress)) return EFI_INVALID_PARAMETER;
  if (MulticastAddress && (MulticastAddress->Addr[0] & 0xF0) != 0xE0) return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  return instance->Ip->Groups(instance->Ip, JoinFlag, MulticastAddress);
}

EFI_STATUS EFIAPI Routes(EFI_UDP4_PROTOCOL *This, BOOLEAN DeleteRoute, EFI_IPv4_ADDRESS *SubnetAddress,
                         EFI_IPv4_ADDRESS *SubnetMask, EFI_IPv4_ADDRESS *GatewayAddress) {
  if (!This || !SubnetAddress || !SubnetMask || !GatewayAddress) return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  return instance->Ip->Routes(instance->Ip, DeleteRoute, SubnetAddress, SubnetMask, GatewayAddress);
}

// An empty datagram still needs one fragment, of length 0. The total is 64 bits wide so that
// 32-bit fragment lengths cannot wrap round and match a small DataLength. SendDatagram relies on
// the size limit: 65507 bytes plus the 8-byte header is 65515, which fits the 16-bit UDP length.
EFI_STATUS EFIAPI Transmit(EFI_UDP4_PROTOCOL *This, EFI_UDP4_COMPLETION_TOKEN *Token) {
  if (!This || !Token || !Token->Event || !Token->Packet.TxData) return EFI_INVALID_PARAMETER;
  EFI_UDP4_TRANSMIT_DATA *tx = Token->Packet.TxData;
  if (tx->FragmentCount == 0) return EFI_INVALID_PARAMETER;
  UINT64 total = 0;
  for (UINT32 i = 0; i < tx->FragmentCount; ++i) {
    if (!tx->FragmentTable[i].FragmentBuffer && tx->FragmentTable[i].FragmentLength) return EFI_INVALID_PARAMETER;
    total += tx->FragmentTable[i].FragmentLength;
  }
  if (total != tx->DataLength) return EFI_INVALID_PARAMETER;
  if (total > kMaxPayload) return EFI_BAD_BUFFER_SIZE;
  if (tx->GatewayAddress && tx->GatewayAddress->Addr[0] >= 224) return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  if (TokenQueued(instance, Token)) return EFI_ACCESS_DENIED;
  return SendDatagram(instance, Token);
}

// The token joins the queue first, then DeliverQueued may complete it at once from a waiting
// datagram or ICMP error, so on success the token may already be signalled.
EFI_STATUS EFIAPI Receive(EFI_UDP4_PROTOCOL *This, EFI_UDP4_COMPLETION_TOKEN *Token) {
  if (!This || !Token || !Token->Event) return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  if (TokenQueued(instance, Token)) return EFI_ACCESS_DENIED;
  auto *entry = AllocateZeroPoolOf<TokenEntry>();
  if (!entry) return EFI_OUT_OF_RESOURCES;
  entry->Token = Token;
  Token->Status = EFI_NOT_READY;
  Token->Packet.RxData = nullptr;
  InsertTailList(&instance->RxTokens, &entry->Link);
  DeliverQueued(instance);
  QueueIpReceive(instance);
  return EFI_SUCCESS;
}

// Returns how many tokens matched; a null Token matches all of them. Receive tokens are finished
// here, while transmits are finished by TransmitDone. Its notification waits until the TPL drops
// below TPL_CALLBACK, so with the callers' guards held the records stay linked during the loop.
UINTN CancelTokens(Udp4Instance *Instance, EFI_UDP4_COMPLETION_TOKEN *Token) {
  UINTN cancelled = 0;
  for (TokenEntry &entry : Tokens(&Instance->RxTokens)) {
    if (Token && entry.Token != Token) continue;
    EFI_UDP4_COMPLETION_TOKEN *token = entry.Token;
    RemoveEntryList(&entry.Link);
    FreePool(&entry);
    token->Status = EFI_ABORTED;
    gBS->SignalEvent(token->Event);
    ++cancelled;
  }
  for (TxRecord &record : Records(&Instance->Sending)) {
    if (Token && record.Token != Token) continue;
    // IPv4 completes its token as aborted, which completes ours.
    Instance->Ip->Cancel(Instance->Ip, &record.IpToken);
    ++cancelled;
  }
  return cancelled;
}

EFI_STATUS EFIAPI Cancel(EFI_UDP4_PROTOCOL *This, EFI_UDP4_COMPLETION_TOKEN *Token) {
  if (!This) return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  // With no token named, finding nothing to cancel still counts as success.
  return CancelTokens(instance, Token) || !Token ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Leaves the TPL alone, since raising it to TPL_CALLBACK would hold back the receive and transmit
// completions until the return.
EFI_STATUS EFIAPI Poll(EFI_UDP4_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  Udp4Instance *instance = InstanceFromProtocol(This);
  return instance->Ip->Poll(instance->Ip);
}

// The PoolPtr owns the instance until it is linked into the service, so each error return frees
// it. A failed InstallChild must also give back the IPv4 child opened just before.
EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Udp4Service *service = ServiceFromBinding(This);
  PoolPtr<Udp4Instance> instance(AllocateZeroPoolOf<Udp4Instance>());
  if (!instance) return EFI_OUT_OF_RESOURCES;
  instance->Signature = kInstanceSignature;
  instance->Service = service;
  InitializeListHead(&instance->Link);
  InitializeListHead(&instance->RxTokens);
  InitializeListHead(&instance->RxQueue);
  InitializeListHead(&instance->Delivered);
  InitializeListHead(&instance->Sending);
  InitInstanceProtocol(instance.Get());
  VOID *ip = nullptr;
  EFI_STATUS status = driver_kit::OpenLowerChild(service->Controller, service->DriverHandle,
                                                 gEfiIp4ServiceBindingProtocolGuid, gEfiIp4ProtocolGuid,
                                                 &instance->IpChild, &ip);
  if (EFI_ERROR(status)) return status;
  instance->Ip = static_cast<EFI_IP4_PROTOCOL *>(ip);
  status = driver_kit::InstallChild(ChildHandle, gEfiUdp4ProtocolGuid, &instance->Protocol, instance->IpChild,
                                    gEfiIp4ProtocolGuid, service->DriverHandle);
  if (EFI_ERROR(status)) {
    driver_kit::CloseLowerChild(service->Controller, service->DriverHandle, gEfiIp4ServiceBindingProtocolGuid,
                                gEfiIp4ProtocolGuid, instance->IpChild);
    return status;
  }
  instance->Handle = *ChildHandle;
  // TimerTick walks this list, so it is held off during the insertion.
  TplGuard tpl(TPL_CALLBACK);
  InsertTailList(&service->Instances, &instance.Release()->Link);
  return EFI_SUCCESS;
}

// The protocol is uninstalled first, while a refusal can still leave the child as it was. Then the
// tokens are aborted, which needs the IPv4 child, so that is closed only afterwards.
EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Udp4Service *service = ServiceFromBinding(This);
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiUdp4ProtocolGuid, &interface, service->DriverHandle, ChildHandle,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_UNSUPPORTED;
  auto *protocol = static_cast<EFI_UDP4_PROTOCOL *>(interface);
  // ContainerOf gives a real instance only for a protocol made here; comparing a member function
  // shows that before the signature is read.
  if (protocol->Configure != Configure) return EFI_UNSUPPORTED;
  Udp4Instance *instance = InstanceFromProtocol(protocol);
  if (instance->Signature != kInstanceSignature || instance->Service != service) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  // Uninstalling can make users of the protocol let go and call DestroyChild again; the flag turns
  // that nested call into a no-op.
  if (instance->Destroying) return EFI_SUCCESS;
  instance->Destroying = TRUE;
  EFI_STATUS status = driver_kit::UninstallChild(ChildHandle, gEfiUdp4ProtocolGuid, &instance->Protocol,
                                                 instance->IpChild, gEfiIp4ProtocolGuid, service->DriverHandle);
  if (EFI_ERROR(status)) {
    instance->Destroying = FALSE;
    return status;
  }
  ResetInstance(instance);
  // Completions IPv4 signalled but that have not run yet must not run after the free.
  if (instance->IpRx.Event) gBS->CloseEvent(instance->IpRx.Event);
  // Does the work of TransmitDone for records whose notification the raised TPL still holds back;
  // closing the event cancels that notification.
  for (TxRecord &record : Records(&instance->Sending)) {
    RemoveEntryList(&record.Link);
    gBS->CloseEvent(record.IpToken.Event);
    record.Token->Status = EFI_ABORTED;
    gBS->SignalEvent(record.Token->Event);
    FreePool(&record);
  }
  driver_kit::CloseLowerChild(service->Controller, service->DriverHandle, gEfiIp4ServiceBindingProtocolGuid,
                              gEfiIp4ProtocolGuid, instance->IpChild);
  // Datagrams the caller still holds stay valid until it recycles them.
  for (RxWrap &wrap : Wraps(&instance->Delivered)) {
    RemoveEntryList(&wrap.Link);
    // Linked to itself, the wrap can be unlinked by RecycleDone later without touching the freed
    // list head.
    InitializeListHead(&wrap.Link);
    wrap.Instance = nullptr;
  }
  RemoveEntryList(&instance->Link);
  instance->Signature = 0;
  FreePool(instance);
  return EFI_SUCCESS;
}

}  // namespace

// Configured is cleared first, so that IpReceiveDone does not queue a new receive and calls such
// as Receive get EFI_NOT_STARTED while tokens are being aborted. The Delivered list is left alone,
// since the caller still holds those datagrams.
VOID ResetInstance(Udp4Instance *Instance) {
  if (!Instance->Configured) return;
  // IPv4 aborts the receive and every transmit; their completions clean up after them.
  Instance->Configured = FALSE;
  Instance->Ip->Configure(Instance->Ip, nullptr);
  Instance->Ip->Cancel(Instance->Ip, nullptr);
  CancelTokens(Instance, nullptr);
  for (RxWrap &wrap : Wraps(&Instance->RxQueue)) {
    RemoveEntryList(&wrap.Link);
    FreeRxWrap(&wrap);
  }
  Instance->Queued = 0;
  Instance->IcmpError = EFI_SUCCESS;
}

VOID InitInstanceProtocol(Udp4Instance *Instance) {
  Instance->Protocol = {GetModeData, Configure, Groups, Routes, Transmit, Receive, Cancel, Poll};
}

VOID InitServiceBinding(Udp4Service *Service) { Service->ServiceBinding = {CreateChild, DestroyChild}; }

// Starts again from the head each time, because DestroyChild frees the instance and the callbacks
// it sets off may change the list. Instances already being destroyed are skipped: DestroyChild
// returns success for them without unlinking, so the loop would not end.
EFI_STATUS DestroyAllChildren(Udp4Service *Service) {
  for (;;) {
    Udp4Instance *target = nullptr;
    for (Udp4Instance &instance : Instances(&Service->Instances))
      if (!instance.Destroying) {
        target = &instance;
        break;
      }
    if (!target) return EFI_SUCCESS;
    EFI_STATUS status = DestroyChild(&Service->ServiceBinding, target->Handle);
    if (EFI_ERROR(status)) return status;
  }
}

}  // namespace udp4
