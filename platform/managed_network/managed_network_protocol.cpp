// The Managed Network protocol of one child and the service binding that makes children.
#include "base/globals.h"
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "managed_network.h"

namespace mnp {

namespace {

// What GetModeData reports for a child that has not been configured.
constexpr EFI_MANAGED_NETWORK_CONFIG_DATA kDefaultConfig = {
    10000000,  // ReceivedQueueTimeoutValue: 10 s, in microseconds
    10000000,  // TransmitQueueTimeoutValue
    0,         // ProtocolTypeFilter: every type
    TRUE,      // EnableUnicastReceive
    FALSE,     // EnableMulticastReceive
    TRUE,      // EnableBroadcastReceive
    FALSE,     // EnablePromiscuousReceive
    TRUE,      // FlushQueuesOnReset
    FALSE,     // EnableReceiveTimestamps
    FALSE,     // DisableBackgroundPolling
};

// The lowest bit of the first octet marks a group address: 0x01 and 0x33 both have it set, and so
// does the broadcast address FF-FF-FF-FF-FF-FF.
bool IsMulticastMac(const EFI_MAC_ADDRESS *Mac) { return (Mac->Addr[0] & 1) != 0; }

// Identity is the token's address, not its contents. Receive uses this to keep each token in
// RxTokens at most once, which is what lets Cancel stop at the first match.
bool TokenQueued(MnpInstance *Instance, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  for (TokenEntry &entry : ListView<TokenEntry, &TokenEntry::Link>(&Instance->RxTokens))
    if (entry.Token == Token) return true;
  return false;
}

// The entry is unlinked and freed before the event is signalled, because the notify function may
// run inside SignalEvent and pass the same token to Receive again, where TokenQueued must no
// longer find it. Status and RxData are written first for the same reason: the callback reads
// them.
VOID AbortToken(TokenEntry *Entry) {
  RemoveEntryList(&Entry->Link);
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN *token = Entry->Token;
  FreePool(Entry);
  token->Status = EFI_ABORTED;
  token->Packet.RxData = nullptr;
  gBS->SignalEvent(token->Event);
}

VOID LeaveAllGroups(MnpInstance *Instance) {
  // The body frees the entry it stands on, so this loop, like the others here that free entries,
  // needs ListView to have fetched the next link before the body runs.
  for (GroupEntry &group : ListView<GroupEntry, &GroupEntry::Link>(&Instance->Groups)) {
    RemoveEntryList(&group.Link);
    FreePool(&group);
  }
}

// Both outputs are optional, and they are filled even for an unconfigured child: the caller then
// gets the defaults together with EFI_NOT_STARTED, so that status does not mean the buffers were
// left untouched.
EFI_STATUS EFIAPI GetModeData(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData,
                              EFI_SIMPLE_NETWORK_MODE *SnpModeData) {
  if (!This) return EFI_INVALID_PARAMETER;
  MnpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (MnpConfigData) *MnpConfigData = instance->Configured ? instance->Config : kDefaultConfig;
  if (SnpModeData) *SnpModeData = *instance->Service->Device->Snp->Mode;
  return instance->Configured ? EFI_SUCCESS : EFI_NOT_STARTED;
}

// Null settings mean a full reset of the child. Otherwise the new settings replace the old ones,
// while pending receive tokens and joined groups stay as they are.
EFI_STATUS EFIAPI Configure(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData) {
  if (!This) return EFI_INVALID_PARAMETER;
  if (MnpConfigData && MnpConfigData->EnableReceiveTimestamps) return EFI_UNSUPPORTED;
  MnpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!MnpConfigData) {
    ResetInstance(instance);
    // The filters belong to the card that the children share, so they are worked out again once
    // this child has dropped its settings and groups.
    UpdateReceiveFilters(instance->Service->Device);
    return EFI_SUCCESS;
  }
  // Saved so that a failed filter update can be rolled back, including the case where the child
  // was not configured before.
  EFI_MANAGED_NETWORK_CONFIG_DATA old = instance->Config;
  BOOLEAN was_configured = instance->Configured;
  // Only a child that was already configured is flushed, and the flag is taken from the new
  // settings, not from the old ones. The counter has to be cleared together with the list.
  if (was_configured && MnpConfigData->FlushQueuesOnReset) {
    for (RxWrap &wrap : ListView<RxWrap, &RxWrap::Link>(&instance->RxQueue)) FreeRxWrap(&wrap);
    instance->RxQueued = 0;
  }
  // UpdateReceiveFilters is given only the device, so the new settings must be stored in the
  // instance before the call for them to count.
  instance->Config = *MnpConfigData;
  instance->Configured = TRUE;
  EFI_STATUS status = UpdateReceiveFilters(instance->Service->Device);
  if (EFI_ERROR(status)) {
    instance->Config = old;
    instance->Configured = was_configured;
    // Puts the filters back in line with the restored settings. Its result is not looked at, since
    // the caller gets EFI_DEVICE_ERROR either way.
    UpdateReceiveFilters(instance->Service->Device);
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI McastIpToMac(EFI_MANAGED_NETWORK_PROTOCOL *This, BOOLEAN Ipv6Flag, EFI_IP_ADDRESS *IpAddress,
                               EFI_MAC_ADDRESS *MacAddress) {
  if (!This || !IpAddress || !MacAddress) return EFI_INVALID_PARAMETER;
  MnpInstance *instance = InstanceFromProtocol(This);
  if (!instance->Configured) return EFI_NOT_STARTED;
  // An IPv6 group starts with FF; an IPv4 group has 1110 as its top four bits, which is 224 to 239
  // in the first octet. 239 is 0xEF and passes, 240 is 0xF0 and is refused.
  if (Ipv6Flag ? IpAddress->v6.Addr[0] != 0xFF : (IpAddress->v4.Addr[0] & 0xF0) != 0xE0)
    return EFI_INVALID_PARAMETER;
  // EFI_MAC_ADDRESS is longer than the six octets of an Ethernet address, so the tail is cleared
  // as well.
  ZeroMem(MacAddress, sizeof *MacAddress);
  // The standard mappings for Ethernet: 01-00-5E and the low 23 bits of the IPv4 group,
  // 33-33 and the low 32 bits of the IPv6 group.
  if (Ipv6Flag) {
    MacAddress->Addr[0] = 0x33;
    MacAddress->Addr[1] = 0x33;
    // Takes octets 12 to 15 of the address: ff02::1:ff12:3456 gives 33-33-FF-12-34-56.
    CopyMem(MacAddress->Addr + 2, IpAddress->v6.Addr + 12, 4);
  } else {
    MacAddress->Addr[0] = 0x01;
    MacAddress->Addr[1] = 0x00;
    MacAddress->Addr[2] = 0x5E;
    MacAddress->Addr[3] = IpAddress->v4.Addr[1] & 0x7F;
    MacAddress->Addr[4] = IpAddress->v4.Addr[2];
    MacAddress->Addr[5] = IpAddress->v4.Addr[3];
  }
  return EFI_SUCCESS;
}

// Joins one group, leaves one group, or, with JoinFlag false and no address, leaves them all. Each
// change to the list is followed by a filter update for the whole device.
EFI_STATUS EFIAPI Groups(EFI_MANAGED_NETWORK_PROTOCOL *This, BOOLEAN JoinFlag, EFI_MAC_ADDRESS *MacAddress) {
  if (!This || (JoinFlag && !MacAddress)) return EFI_INVALID_PARAMETER;
  if (MacAddress && !IsMulticastMac(MacAddress)) return EFI_INVALID_PARAMETER;
  MnpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  if (!instance->Config.EnableMulticastReceive) return EFI_INVALID_PARAMETER;
  ListView<GroupEntry, &GroupEntry::Link> groups(&instance->Groups);
  GroupEntry *found = nullptr;
  // Only the six Ethernet octets are compared, the same six that a join stores; the rest of the
  // caller's structure is ignored.
  if (MacAddress)
    for (GroupEntry &group : groups)
      if (CompareMem(group.Address.Addr, MacAddress->Addr, 6) == 0) found = &group;
  if (JoinFlag) {
    if (found) return EFI_ALREADY_STARTED;
    auto *group = AllocateZeroPoolOf<GroupEntry>();
    if (!group) return EFI_OUT_OF_RESOURCES;
    CopyMem(group->Address.Addr, MacAddress->Addr, 6);
    groups.InsertTail(*group);
  } else if (MacAddress) {
    if (!found) return EFI_NOT_FOUND;
    groups.Remove(*found);
    FreePool(found);
  } else {
    // Leaving all groups with none joined is reported as EFI_NOT_FOUND, the same answer as leaving
    // a single group that was not joined.
    if (groups.IsEmpty()) return EFI_NOT_FOUND;
    LeaveAllGroups(instance);
  }
  return UpdateReceiveFilters(instance->Service->Device) == EFI_SUCCESS ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// Checks that the fragments add up exactly to header plus data. With a header of 14 and data of
// 100, fragments of 14, 60 and 40 are accepted, while 14 and 90 are refused.
bool ValidTransmitData(const EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData, const EFI_SIMPLE_NETWORK_MODE *Mode) {
  if (TxData->FragmentCount == 0) return false;
  // The sum is kept in 64 bits, and the header length is widened before the addition below, so
  // that large lengths cannot wrap around and match by accident.
  UINT64 total = 0;
  for (UINT16 i = 0; i < TxData->FragmentCount; ++i) {
    if (TxData->FragmentTable[i].FragmentLength == 0 || !TxData->FragmentTable[i].FragmentBuffer) return false;
    total += TxData->FragmentTable[i].FragmentLength;
  }
  if (total != UINT64(TxData->HeaderLength) + TxData->DataLength) return false;
  // The limit applies to the data alone; the media header is not counted against MaxPacketSize.
  if (TxData->DataLength > Mode->MaxPacketSize) return false;
  // Without a destination the caller's fragments begin with the whole media header.
  if (!TxData->DestinationAddress && TxData->HeaderLength != Mode->MediaHeaderSize) return false;
  return true;
}

// Errors found before sending are returned and leave the event unsignalled. Once the frame is
// handed to SendFrame, the outcome is in Token->Status and the return value is EFI_SUCCESS even if
// sending failed.
EFI_STATUS EFIAPI Transmit(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  if (!This || !Token || !Token->Event || !Token->Packet.TxData) return EFI_INVALID_PARAMETER;
  MnpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  if (!ValidTransmitData(Token->Packet.TxData, instance->Service->Device->Snp->Mode)) return EFI_INVALID_PARAMETER;
  // A token still waiting in RxTokens cannot be used to send as well: completing it here would
  // overwrite the status and signal the event that its pending receive relies on.
  if (TokenQueued(instance, Token)) return EFI_ACCESS_DENIED;
  // The card takes the frame at once; the token completes before Transmit returns.
  Token->Status = SendFrame(instance->Service, Token->Packet.TxData);
  gBS->SignalEvent(Token->Event);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Receive(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  if (!This || !Token || !Token->Event) return EFI_INVALID_PARAMETER;
  MnpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  if (TokenQueued(instance, Token)) return EFI_ACCESS_DENIED;
  auto *entry = AllocateZeroPoolOf<TokenEntry>();
  if (!entry) return EFI_OUT_OF_RESOURCES;
  entry->Token = Token;
  // The entry goes to the tail, so tokens stay in the order they were given, and it must be linked
  // before DeliverQueued runs for a frame already waiting to be matched with it.
  InsertTailList(&instance->RxTokens, &entry->Link);
  DeliverQueued(instance);
  return EFI_SUCCESS;
}

// With a null Token every pending receive is aborted, and the call succeeds even if there was
// none. A specific token that is not queued gives EFI_NOT_FOUND.
EFI_STATUS EFIAPI Cancel(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  if (!This) return EFI_INVALID_PARAMETER;
  MnpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  for (TokenEntry &entry : ListView<TokenEntry, &TokenEntry::Link>(&instance->RxTokens)) {
    if (Token && entry.Token != Token) continue;
    AbortToken(&entry);
    if (Token) return EFI_SUCCESS;
  }
  // Transmit tokens complete inside Transmit, so none is ever pending here.
  return Token ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS EFIAPI Poll(EFI_MANAGED_NETWORK_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  MnpInstance *instance = InstanceFromProtocol(This);
  if (!instance->Configured) return EFI_NOT_STARTED;
  // The poll is made on the device and not on this child alone.
  return PollDevice(instance->Service->Device) ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  MnpService *service = ServiceFromBinding(This);
  MnpDevice *device = service->Device;
  // The PoolPtr owns the instance until Release at the end, so each early return frees it.
  PoolPtr<MnpInstance> instance(AllocateZeroPoolOf<MnpInstance>());
  if (!instance) return EFI_OUT_OF_RESOURCES;
  instance->Signature = kInstanceSignature;
  instance->Service = service;
  InitializeListHead(&instance->Link);
  InitializeListHead(&instance->RxTokens);
  InitializeListHead(&instance->RxQueue);
  InitializeListHead(&instance->Groups);
  // The function table has to be complete before the install below, which makes the protocol
  // visible to others.
  InitInstanceProtocol(instance.Get());
  EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(ChildHandle, &gEfiManagedNetworkProtocolGuid,
                                                             &instance->Protocol, nullptr);
  if (EFI_ERROR(status)) return status;
  instance->Handle = *ChildHandle;
  // The child hangs under the card, so that disconnecting the card takes it down.
  VOID *snp = nullptr;
  status = gBS->OpenProtocol(device->Controller, &gEfiSimpleNetworkProtocolGuid, &snp, device->DriverHandle,
                             instance->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(status)) {
    // Takes the protocol off the handle again before the PoolPtr frees the memory that the
    // interface lives in.
    gBS->UninstallMultipleProtocolInterfaces(instance->Handle, &gEfiManagedNetworkProtocolGuid, &instance->Protocol,
                                             nullptr);
    return status;
  }
  TplGuard tpl(TPL_CALLBACK);
  // From here on the service's list holds the instance, and DestroyChild is what frees it.
  InsertTailList(&service->Instances, &instance.Release()->Link);
  return EFI_SUCCESS;
}

// Finds the instance through the protocol on the handle, uninstalls that protocol, and frees the
// state only after the uninstall has succeeded. A refused uninstall therefore leaves the child
// with its settings, tokens and groups.
EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  MnpService *service = ServiceFromBinding(This);
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(ChildHandle, &gEfiManagedNetworkProtocolGuid, &interface, service->Device->DriverHandle,
                                        ChildHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return EFI_UNSUPPORTED;
  auto *protocol = static_cast<EFI_MANAGED_NETWORK_PROTOCOL *>(interface);
  // Another driver may have installed this protocol on the handle. Comparing the function pointer
  // shows that the interface came from InitInstanceProtocol before InstanceFromProtocol steps back
  // to the enclosing structure and its Signature is read.
  if (protocol->GetModeData != GetModeData) return EFI_UNSUPPORTED;
  MnpInstance *instance = InstanceFromProtocol(protocol);
  if (instance->Signature != kInstanceSignature || instance->Service != service) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  // The uninstall below can make the child's user call DestroyChild for the same child. That
  // nested call returns success at once and leaves the work to the outer one; without the flag the
  // instance would be freed twice.
  if (instance->Destroying) return EFI_SUCCESS;
  instance->Destroying = TRUE;
  MnpDevice *device = service->Device;
  gBS->CloseProtocol(device->Controller, &gEfiSimpleNetworkProtocolGuid, device->DriverHandle, ChildHandle);
  // Uninstalling disconnects the driver that holds the child.
  status = gBS->UninstallMultipleProtocolInterfaces(ChildHandle, &gEfiManagedNetworkProtocolGuid, &instance->Protocol,
                                                    nullptr);
  if (EFI_ERROR(status)) {
    // The uninstall was refused, so the child is linked to the card again, and clearing Destroying
    // lets a later call try once more.
    VOID *snp = nullptr;
    gBS->OpenProtocol(device->Controller, &gEfiSimpleNetworkProtocolGuid, &snp, device->DriverHandle, ChildHandle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    instance->Destroying = FALSE;
    return status;
  }
  ResetInstance(instance);
  RemoveEntryList(&instance->Link);
  UpdateReceiveFilters(device);
  instance->Signature = 0;
  FreePool(instance);
  return EFI_SUCCESS;
}

}  // namespace

// Brings a child back to its unconfigured state. Waiting tokens complete with EFI_ABORTED, so
// their owners are told. Configure with null settings and DestroyChild both come through here, and
// both update the filters afterwards.
VOID ResetInstance(MnpInstance *Instance) {
  for (TokenEntry &entry : ListView<TokenEntry, &TokenEntry::Link>(&Instance->RxTokens)) AbortToken(&entry);
  for (RxWrap &wrap : ListView<RxWrap, &RxWrap::Link>(&Instance->RxQueue)) FreeRxWrap(&wrap);
  Instance->RxQueued = 0;
  LeaveAllGroups(Instance);
  Instance->Configured = FALSE;
  ZeroMem(&Instance->Config, sizeof Instance->Config);
}

VOID InitInstanceProtocol(MnpInstance *Instance) {
  // The order must follow the protocol structure. Transmit, Receive and Cancel have the same
  // signature, so swapping them would still compile.
  Instance->Protocol = {GetModeData, Configure, McastIpToMac, Groups, Transmit, Receive, Cancel, Poll};
}

VOID InitServiceBinding(MnpService *Service) { Service->ServiceBinding = {CreateChild, DestroyChild}; }

// Destroys children one at a time until none is left to pick, and returns the first error.
// Stopping there matters: a failed child has its Destroying flag cleared, so it would be picked
// again without end.
EFI_STATUS DestroyAllChildren(MnpService *Service) {
  // A destroyed child's driver may destroy others on its way out: start over each time.
  for (;;) {
    MnpInstance *target = nullptr;
    for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&Service->Instances))
      if (!instance.Destroying) {
        target = &instance;
        break;
      }
    if (!target) return EFI_SUCCESS;
    EFI_STATUS status = DestroyChild(&Service->ServiceBinding, target->Handle);
    if (EFI_ERROR(status)) return status;
  }
}

}  // namespace mnp
