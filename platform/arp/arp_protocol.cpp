// The ARP protocol of one child and the service binding that makes children.
#include "arp.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"

namespace arp {

namespace {

// Implements the ARP calls of a child and the creation and destruction of children. The children
// of a service share its cache, clock and MNP child, while station address, timeouts and the
// Configured flag belong to each instance. Request answers from a fixed mapping or the cache;
// otherwise it parks a Waiter on a PendingRequest, which Add can finish and Cancel can withdraw.
// Shared lists are touched at TPL_CALLBACK, which keeps the driver's receive and timer callbacks
// out. The driver uses DestroyAllChildren to empty the service before it withdraws the binding.
constexpr UINT16 kIpv4 = 0x0800;
constexpr UINT16 kRequest = 1;

using Entries = ListView<CacheEntry, &CacheEntry::Link>;

// Every byte is spelled out because elements left out of an initializer would be zero. If
// kMaxHwLength grows, this table has to grow with it. Users copy just the first HwLength bytes,
// for example 6 on Ethernet.
const UINT8 kBroadcastHw[kMaxHwLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A null address matches every entry, whatever its protocol type. A software address matches only
// entries of the instance's own type and length, while a hardware address is compared across all
// types.
bool Matches(const CacheEntry &Entry, ArpService *Service, ArpInstance *Instance, BOOLEAN BySwAddress,
             const VOID *Address) {
  if (!Address) return true;
  if (BySwAddress)
    return Entry.HasSw && Entry.SwAddressType == Instance->SwAddressType &&
           Entry.SwAddressLength == Instance->SwAddressLength &&
           CompareMem(Entry.Sw, Address, Instance->SwAddressLength) == 0;
  return Entry.HasHw && CompareMem(Entry.Hw, Address, Service->HwLength) == 0;
}

// A null ConfigData resets the instance. A configured instance may change its timeouts and retry
// count, but a different station address is refused until it has been reset.
EFI_STATUS EFIAPI Configure(EFI_ARP_PROTOCOL *This, EFI_ARP_CONFIG_DATA *ConfigData) {
  if (!This) return EFI_INVALID_PARAMETER;
  // EtherType values start at 0x0600, and smaller numbers in that field are frame lengths. IPv4's
  // 0x0800 passes, 0x05DC does not.
  if (ConfigData && (ConfigData->SwAddressLength == 0 || ConfigData->SwAddressLength > kMaxSwLength ||
                     !ConfigData->StationAddress || ConfigData->SwAddressType < 0x0600))
    return EFI_INVALID_PARAMETER;
  ArpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!ConfigData) {
    // Waiters go while the instance still counts as configured, so no request outlives the
    // configuration it was made under. Cache entries stay, because other children share them.
    if (instance->Configured) CancelWaiters(instance->Service, instance, nullptr, nullptr);
    instance->Configured = FALSE;
    return EFI_SUCCESS;
  }
  if (instance->Configured &&
      (instance->SwAddressType != ConfigData->SwAddressType ||
       instance->SwAddressLength != ConfigData->SwAddressLength ||
       CompareMem(instance->StationAddress, ConfigData->StationAddress, ConfigData->SwAddressLength) != 0))
    return EFI_ACCESS_DENIED;
  instance->SwAddressType = ConfigData->SwAddressType;
  instance->SwAddressLength = ConfigData->SwAddressLength;
  CopyMem(instance->StationAddress, ConfigData->StationAddress, ConfigData->SwAddressLength);
  // Zero in any of these three fields selects the default.
  instance->EntryTimeout = ConfigData->EntryTimeOut ? ConfigData->EntryTimeOut : kDefaultEntryTimeout;
  instance->RetryCount = ConfigData->RetryCount ? ConfigData->RetryCount : kDefaultRetryCount;
  instance->RetryTimeout = ConfigData->RetryTimeOut ? ConfigData->RetryTimeOut : kDefaultRetryTimeout;
  instance->Configured = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Add(EFI_ARP_PROTOCOL *This, BOOLEAN DenyFlag, VOID *TargetSwAddress, VOID *TargetHwAddress,
                      UINT32 TimeoutValue, BOOLEAN Overwrite) {
  if (!This) return EFI_INVALID_PARAMETER;
  // A normal entry needs both addresses to be a mapping. A deny entry can block by either one
  // alone, so it needs at least one.
  if (!DenyFlag && (!TargetSwAddress || !TargetHwAddress)) return EFI_INVALID_PARAMETER;
  if (DenyFlag && !TargetSwAddress && !TargetHwAddress) return EFI_INVALID_PARAMETER;
  ArpInstance *instance = InstanceFromProtocol(This);
  ArpService *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  // The software address is the key when it is given, and the hardware address serves only for a
  // deny entry without one. Another entry with the same hardware address is therefore not seen as
  // a duplicate when a software address is passed.
  CacheEntry *existing = TargetSwAddress ? FindBySw(service, instance->SwAddressType, instance->SwAddressLength,
                                                    TargetSwAddress)
                                         : FindByHw(service, TargetHwAddress);
  if (existing && !Overwrite) return EFI_ACCESS_DENIED;
  if (existing) RemoveEntry(service, existing);
  CacheEntry *entry = NewEntry(service, TimeoutValue != 0 ? TRUE : FALSE);
  if (!entry) return EFI_OUT_OF_RESOURCES;
  entry->SwAddressType = instance->SwAddressType;
  entry->SwAddressLength = instance->SwAddressLength;
  entry->Deny = DenyFlag;
  entry->Timeout = TimeoutValue;
  // Expires is a point on the service clock, not a duration: with Clock at 50 and a timeout of 30
  // it becomes 80. Zero goes with a timeout of zero.
  entry->Expires = TimeoutValue ? service->Clock + TimeoutValue : 0;
  if (TargetSwAddress) {
    entry->HasSw = TRUE;
    CopyMem(entry->Sw, TargetSwAddress, instance->SwAddressLength);
  }
  if (TargetHwAddress) {
    entry->HasHw = TRUE;
    CopyMem(entry->Hw, TargetHwAddress, service->HwLength);
  }
  // Whoever waits for this address has it now (or learns that it is denied).
  if (TargetSwAddress)
    if (PendingRequest *request = FindPending(service, instance, TargetSwAddress))
      FinishPending(request, DenyFlag ? nullptr : entry->Hw, service->HwLength);
  return EFI_SUCCESS;
}

// Works in two passes, one that counts and refreshes and one that fills the table. Both run under
// the same TPL guard, so the count that sized the table still holds while it is filled.
EFI_STATUS EFIAPI Find(EFI_ARP_PROTOCOL *This, BOOLEAN BySwAddress, VOID *AddressBuffer, UINT32 *EntryLength,
                       UINT32 *EntryCount, EFI_ARP_FIND_DATA **Entries, BOOLEAN Refresh) {
  if (!This || (!Refresh && !EntryLength && !EntryCount)) return EFI_INVALID_PARAMETER;
  ArpInstance *instance = InstanceFromProtocol(This);
  ArpService *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  UINT32 count = 0;
  for (CacheEntry &entry : arp::Entries(&service->Cache))
    if (Matches(entry, service, instance, BySwAddress, AddressBuffer)) {
      ++count;
      // A refreshed entry gets its full timeout again, counted from now. Static entries have no
      // expiry to move.
      if (Refresh && !entry.Static) entry.Expires = service->Clock + entry.Timeout;
    }
  if (count == 0) return EFI_NOT_FOUND;
  // Each record is the header followed by the hardware address and then the software address. With
  // the 12-byte header, a 6-byte MAC and a 4-byte IPv4 address that makes 22 bytes, so three
  // matches need 66.
  UINT32 length = static_cast<UINT32>(sizeof(EFI_ARP_FIND_DATA) + service->HwLength + instance->SwAddressLength);
  if (EntryLength) *EntryLength = length;
  if (EntryCount) *EntryCount = count;
  // A null Entries makes this a size query or a plain refresh, and nothing is allocated.
  if (!Entries) return EFI_SUCCESS;
  // The table passes to the caller, who has to free it. Zeroed memory makes an address that the
  // entry lacks read as zeros.
  auto *table = static_cast<UINT8 *>(AllocateZeroPool(UINTN(length) * count));
  if (!table) return EFI_OUT_OF_RESOURCES;
  UINT8 *at = table;
  for (CacheEntry &entry : arp::Entries(&service->Cache)) {
    // This test has to be the same as in the counting pass, or the loop would write past the
    // table.
    if (!Matches(entry, service, instance, BySwAddress, AddressBuffer)) continue;
    auto *data = reinterpret_cast<EFI_ARP_FIND_DATA *>(at);
    data->Size = length;
    data->DenyFlag = entry.Deny;
    data->StaticFlag = entry.Static;
    data->HwAddressType = kEthernetHardware;
    data->SwAddressType = entry.SwAddressType;
    data->HwAddressLength = static_cast<UINT8>(service->HwLength);
    data->SwAddressLength = instance->SwAddressLength;
    if (entry.HasHw) CopyMem(at + sizeof *data, entry.Hw, service->HwLength);
    if (entry.HasSw) CopyMem(at + sizeof *data + service->HwLength, entry.Sw, instance->SwAddressLength);
    at += length;
  }
  *Entries = reinterpret_cast<EFI_ARP_FIND_DATA *>(table);
  return EFI_SUCCESS;
}

// Removes static entries too, and a null address empties the whole cache. As the cache is shared,
// the other children lose these entries as well.
EFI_STATUS EFIAPI Delete(EFI_ARP_PROTOCOL *This, BOOLEAN BySwAddress, VOID *AddressBuffer) {
  if (!This) return EFI_INVALID_PARAMETER;
  ArpInstance *instance = InstanceFromProtocol(This);
  ArpService *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  UINTN removed = 0;
  for (CacheEntry &entry : arp::Entries(&service->Cache))
    if (Matches(entry, service, instance, BySwAddress, AddressBuffer)) {
      RemoveEntry(service, &entry);
      ++removed;
    }
  return removed ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Drops only dynamic entries, unlike Delete with a null address. A cache holding nothing but
// static entries gives EFI_NOT_FOUND.
EFI_STATUS EFIAPI Flush(EFI_ARP_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  ArpInstance *instance = InstanceFromProtocol(This);
  ArpService *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  UINTN removed = 0;
  for (CacheEntry &entry : arp::Entries(&service->Cache))
    if (!entry.Static) {
      RemoveEntry(service, &entry);
      ++removed;
    }
  return removed ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// EFI_SUCCESS means the address is already in TargetHwAddress. EFI_NOT_READY means a waiter now
// holds that pointer and the event, so the caller must keep both valid until the request ends.
EFI_STATUS EFIAPI Request(EFI_ARP_PROTOCOL *This, VOID *TargetSwAddress, EFI_EVENT ResolvedEvent,
                          VOID *TargetHwAddress) {
  if (!This || !TargetHwAddress) return EFI_INVALID_PARAMETER;
  ArpInstance *instance = InstanceFromProtocol(This);
  ArpService *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  if (!TargetSwAddress) {
    CopyMem(TargetHwAddress, kBroadcastHw, service->HwLength);
    return EFI_SUCCESS;
  }
  if (instance->SwAddressType == kIpv4 && instance->SwAddressLength == 4) {
    const UINT8 *ip = static_cast<const UINT8 *>(TargetSwAddress);
    if (ip[0] == 255 && ip[1] == 255 && ip[2] == 255 && ip[3] == 255) {
      CopyMem(TargetHwAddress, kBroadcastHw, service->HwLength);
      return EFI_SUCCESS;
    }
    // The top four bits 1110 mark IPv4 multicast: 224 (0xE0) and 239 (0xEF) both mask to 0xE0,
    // while 240 (0xF0) does not. Such an address is mapped by rule through MNP and needs no query
    // on the wire.
    if ((ip[0] & 0xF0) == 0xE0) {
      EFI_IP_ADDRESS group{};
      CopyMem(group.v4.Addr, ip, 4);
      EFI_MAC_ADDRESS mac{};
      EFI_STATUS status = service->Mnp->McastIpToMac(service->Mnp, FALSE, &group, &mac);
      if (EFI_ERROR(status)) return status;
      CopyMem(TargetHwAddress, mac.Addr, service->HwLength);
      return EFI_SUCCESS;
    }
  }
  if (CacheEntry *entry = FindBySw(service, instance->SwAddressType, instance->SwAddressLength, TargetSwAddress)) {
    if (entry->Deny) return EFI_ACCESS_DENIED;
    // An entry without a hardware address cannot answer, so the request goes on to the network.
    if (entry->HasHw) {
      CopyMem(TargetHwAddress, entry->Hw, service->HwLength);
      return EFI_SUCCESS;
    }
  }
  // The waiter is allocated before any request is queued, so running out of memory here leaves no
  // request that nobody waits for.
  auto *waiter = AllocateZeroPoolOf<Waiter>();
  if (!waiter) return EFI_OUT_OF_RESOURCES;
  waiter->Instance = instance;
  waiter->Event = ResolvedEvent;
  waiter->HwOut = TargetHwAddress;
  // A second caller asking for the same address joins the request already under way. It sends no
  // packet of its own and shares the retries and timing that are left.
  PendingRequest *request = FindPending(service, instance, TargetSwAddress);
  if (!request) {
    request = AllocateZeroPoolOf<PendingRequest>();
    if (!request) {
      FreePool(waiter);
      return EFI_OUT_OF_RESOURCES;
    }
    request->Instance = instance;
    CopyMem(request->Sw, TargetSwAddress, instance->SwAddressLength);
    request->RetriesLeft = instance->RetryCount;
    request->NextTry = service->Clock + instance->RetryTimeout;
    InitializeListHead(&request->Waiters);
    InsertTailList(&service->Pending, &request->Link);
    EFI_STATUS status = SendArp(service, instance, kRequest, nullptr, request->Sw, kBroadcastHw);
    // The request is still without waiters at this point, so unlinking it and freeing both blocks
    // undoes everything.
    if (EFI_ERROR(status)) {
      RemoveEntryList(&request->Link);
      FreePool(request);
      FreePool(waiter);
      return status;
    }
  }
  InsertTailList(&request->Waiters, &waiter->Link);
  return EFI_NOT_READY;
}

EFI_STATUS EFIAPI Cancel(EFI_ARP_PROTOCOL *This, VOID *TargetSwAddress, EFI_EVENT ResolvedEvent) {
  // Address and event go together: both name one waiter, and neither means all waiters of this
  // instance. One without the other is refused.
  if (!This || (TargetSwAddress && !ResolvedEvent) || (!TargetSwAddress && ResolvedEvent))
    return EFI_INVALID_PARAMETER;
  ArpInstance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  return CancelWaiters(instance->Service, instance, TargetSwAddress, ResolvedEvent) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  ArpService *service = ServiceFromBinding(This);
  // PoolPtr owns the instance until Release hands it to the service's list, so the early returns
  // below free it.
  PoolPtr<ArpInstance> instance(AllocateZeroPoolOf<ArpInstance>());
  if (!instance) return EFI_OUT_OF_RESOURCES;
  instance->Signature = kInstanceSignature;
  instance->Service = service;
  InitializeListHead(&instance->Link);
  InitInstanceProtocol(instance.Get());
  // A null handle in ChildHandle makes the firmware create a new one, otherwise the protocol is
  // added to the given handle. The resulting handle is kept for DestroyAllChildren.
  EFI_STATUS status =
      gBS->InstallMultipleProtocolInterfaces(ChildHandle, &gEfiArpProtocolGuid, &instance->Protocol, nullptr);
  if (EFI_ERROR(status)) return status;
  instance->Handle = *ChildHandle;
  VOID *mnp = nullptr;
  // This open records the child as depending on the MNP child, so the firmware can relate the two.
  // DestroyChild has to close it again.
  status = gBS->OpenProtocol(service->MnpChild, &gEfiManagedNetworkProtocolGuid, &mnp, service->DriverHandle,
                             instance->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(status)) {
    gBS->UninstallMultipleProtocolInterfaces(instance->Handle, &gEfiArpProtocolGuid, &instance->Protocol, nullptr);
    return status;
  }
  TplGuard tpl(TPL_CALLBACK);
  InsertTailList(&service->Instances, &instance.Release()->Link);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  ArpService *service = ServiceFromBinding(This);
  VOID *interface = nullptr;
  // Stop ignores EFI_UNSUPPORTED, so a handle that has already lost its ARP protocol does not make
  // it fail.
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiArpProtocolGuid, &interface, service->DriverHandle, ChildHandle,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_UNSUPPORTED;
  auto *protocol = static_cast<EFI_ARP_PROTOCOL *>(interface);
  // Another driver may have put an ARP protocol on this handle. Comparing the function pointer
  // settles that before the interface is treated as part of an ArpInstance and its signature is
  // read.
  if (protocol->Configure != Configure) return EFI_UNSUPPORTED;
  ArpInstance *instance = InstanceFromProtocol(protocol);
  if (instance->Signature != kInstanceSignature || instance->Service != service) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  // Uninstalling can make a client's driver stop and call back in here for the same child. The
  // nested call reports success and leaves the freeing to the outer one.
  if (instance->Destroying) return EFI_SUCCESS;
  instance->Destroying = TRUE;
  gBS->CloseProtocol(service->MnpChild, &gEfiManagedNetworkProtocolGuid, service->DriverHandle, ChildHandle);
  EFI_STATUS status =
      gBS->UninstallMultipleProtocolInterfaces(ChildHandle, &gEfiArpProtocolGuid, &instance->Protocol, nullptr);
  // The protocol is still in use, so the child stays alive: its open on the MNP child is restored
  // and Destroying is cleared to allow another attempt.
  if (EFI_ERROR(status)) {
    VOID *mnp = nullptr;
    gBS->OpenProtocol(service->MnpChild, &gEfiManagedNetworkProtocolGuid, &mnp, service->DriverHandle, ChildHandle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    instance->Destroying = FALSE;
    return status;
  }
  // Waiters are cancelled only once the uninstall has succeeded, so a failed destroy leaves the
  // child's requests running.
  if (instance->Configured) CancelWaiters(service, instance, nullptr, nullptr);
  RemoveEntryList(&instance->Link);
  instance->Signature = 0;
  FreePool(instance);
  return EFI_SUCCESS;
}

}  // namespace

VOID InitInstanceProtocol(ArpInstance *Instance) {
  // The initializer is positional and must follow the member order of EFI_ARP_PROTOCOL.
  // DestroyChild relies on Configure being in its slot to recognise our children.
  Instance->Protocol = {Configure, Add, Find, Delete, Flush, Request, Cancel};
}

VOID InitServiceBinding(ArpService *Service) { Service->ServiceBinding = {CreateChild, DestroyChild}; }

// The search starts again from the head after each child, because destroying one can run client
// code that destroys others and changes the list. Children already marked Destroying are skipped,
// since their own DestroyChild call is still at work on them. The first failure ends the loop and
// leaves the remaining children in place.
EFI_STATUS DestroyAllChildren(ArpService *Service) {
  for (;;) {
    ArpInstance *target = nullptr;
    for (ArpInstance &instance : ListView<ArpInstance, &ArpInstance::Link>(&Service->Instances))
      if (!instance.Destroying) {
        target = &instance;
        break;
      }
    if (!target) return EFI_SUCCESS;
    EFI_STATUS status = DestroyChild(&Service->ServiceBinding, target->Handle);
    if (EFI_ERROR(status)) return status;
  }
}

}  // namespace arp
