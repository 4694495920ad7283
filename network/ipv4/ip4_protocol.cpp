// The EFI_IP4_PROTOCOL members other than Transmit and Receive, and the life of an
// instance: configuration, cancellation and clean-up.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "ip4_records.h"
#include "network/deferred_calls.h"
#include "network/ipv4_address.h"

namespace ip4 {

namespace {

// GetModeData hands out a pointer to this very array, with const cast away, so its callers must
// neither write to it nor free it.
constexpr EFI_IP4_ICMP_TYPE kIcmpTypes[] = {
    {0, 0},  {3, 0},  {3, 1},  {3, 2}, {3, 3}, {3, 4}, {3, 5},  {3, 6},  {3, 7},  {3, 8},  {3, 9}, {3, 10},
    {3, 11}, {3, 12}, {4, 0},  {5, 0}, {5, 1}, {5, 2}, {5, 3},  {8, 0},  {11, 0}, {11, 1}, {12, 0},
};
// Types 0, 3, 4, 5, 8, 11 and 12 have 1 + 13 + 1 + 4 + 1 + 2 + 1 = 23 entries; a change to the
// list must change this number too.
static_assert(sizeof kIcmpTypes / sizeof kIcmpTypes[0] == 23);

using Items = ListView<KeyValueItem, &KeyValueItem::Link>;
using RxWraps = ListView<Ip4RxDataWrap, &Ip4RxDataWrap::Link>;

// Steps back from the embedded Ip4Proto to its instance and accepts it only if the signature
// matches. Null gives null, but a pointer that is not null is read through, so it must point into
// readable memory.
Ip4Instance *CheckedInstance(EFI_IP4_PROTOCOL *This) {
  if (!This) return nullptr;
  Ip4Instance *instance = InstanceFromProtocol(This);
  return instance->Signature == kInstanceSignature ? instance : nullptr;
}

BOOLEAN ValidStation(UINT32 Ip, UINT32 Mask) {
  if (Mask == 0) return Ip == 0;
  return Ipv4MaskLength(Mask) <= 32 && ClassOfIpv4Address(Ip) <= 3 && IsIpv4Unicast(Ip, Mask);
}

// Puts the service's promiscuous reception in line with what its instances ask for.
VOID UpdatePromiscuous(Ip4Service *Service) {
  BOOLEAN any = FALSE;
  // The flags are rebuilt from nothing, so an instance that was cleaned or configured anew no
  // longer counts with its old wish.
  for (Ip4Interface &interface : Interfaces(&Service->Interfaces)) {
    interface.PromiscRecv = FALSE;
    for (Ip4Instance &instance : InterfaceInstances(&interface.IpInstances))
      if (instance.ConfigData.AcceptPromiscuous) interface.PromiscRecv = TRUE;
    any = any || interface.PromiscRecv;
  }
  if (any == Service->MnpConfigData.EnablePromiscuousReceive) return;
  BOOLEAN old = Service->MnpConfigData.EnablePromiscuousReceive;
  Service->MnpConfigData.EnablePromiscuousReceive = any;
  // If MNP refuses, the old flag comes back: the record then still tells what MNP runs with, and
  // the next call sees the difference and tries again.
  if (EFI_ERROR(Service->Mnp->Configure(Service->Mnp, &Service->MnpConfigData)))
    Service->MnpConfigData.EnablePromiscuousReceive = old;
}

// Works in locals and writes to Instance only after the last step that can fail, so each error
// path has just the table and the interface reference to give back.
EFI_STATUS ConfigureFresh(Ip4Instance *Instance, const EFI_IP4_CONFIG_DATA &Config) {
  Ip4Service *service = Instance->Service;
  Ip4RouteTable *table = CreateRouteTable();
  if (!table) return EFI_OUT_OF_RESOURCES;
  Ip4Interface *interface = nullptr;
  if (!Config.UseDefaultAddress) {
    UINT32 ip = ReadBigEndian32(Config.StationAddress.Addr);
    UINT32 mask = ReadBigEndian32(Config.SubnetMask.Addr);
    for (Ip4Interface &candidate : Interfaces(&service->Interfaces)) {
      if (candidate.Configured && candidate.Ip == ip && candidate.SubnetMask == mask) {
        interface = &candidate;
        break;
      }
    }
    if (interface) {
      ++interface->RefCount;
    } else {
      interface = CreateInterface(service->Mnp, service->Controller, service->Image);
      if (!interface) {
        ReleaseRouteTable(table);
        return EFI_OUT_OF_RESOURCES;
      }
      if (EFI_ERROR(SetInterfaceAddress(interface, ip, mask))) {
        ReleaseInterface(interface, nullptr);
        ReleaseRouteTable(table);
        return EFI_DEVICE_ERROR;
      }
      // Listed only once its address is set, so that a later instance with the same address and
      // mask can find and share it.
      InsertTailList(&service->Interfaces, &interface->Link);
    }
    AddRoute(table, ip & mask, mask, 0);
  } else {
    interface = service->DefaultInterface;
    if (!interface) {
      ReleaseRouteTable(table);
      return EFI_NO_MAPPING;
    }
    ++interface->RefCount;
    // The service's default routes are chained behind the instance's own table. The extra
    // reference keeps the shared table alive until this instance lets go of it.
    table->Next = service->DefaultRouteTable;
    if (table->Next) ++table->Next->RefCount;
  }
  if (interface->Arp) {
    VOID *arp = nullptr;
    // Opened in the name of the instance's handle; CleanInstance must close it with the same image
    // and handle.
    EFI_STATUS status = gBS->OpenProtocol(interface->ArpHandle, &gEfiArpProtocolGuid, &arp, service->Image,
                                          Instance->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    if (EFI_ERROR(status)) {
      ReleaseInterface(interface, nullptr);
      // The reference on the chained table is given back separately and the link cut before the
      // instance's own table goes; CleanInstance keeps the same order.
      ReleaseRouteTable(table->Next);
      table->Next = nullptr;
      ReleaseRouteTable(table);
      return status;
    }
  }
  Instance->Interface = interface;
  Instance->RouteTable = table;
  InsertTailList(&interface->IpInstances, &Instance->AddrLink);
  Instance->ConfigData = Config;
  Instance->State = kInstanceConfigured;
  // EFI_NO_MAPPING is no failure here: the instance is configured and linked already, and
  // HasMapping turns true once the default interface gets its address.
  return Config.UseDefaultAddress && !interface->Configured ? EFI_NO_MAPPING : EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetModeData(EFI_IP4_PROTOCOL *This, EFI_IP4_MODE_DATA *Ip4ModeData,
                              EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData, EFI_SIMPLE_NETWORK_MODE *SnpModeData) {
  Ip4Instance *instance = CheckedInstance(This);
  if (!instance) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  Ip4Service *service = instance->Service;
  if (Ip4ModeData) {
    // Zeroing first lets an instance that is not started report no routes and IsConfigured as
    // FALSE.
    ZeroMem(Ip4ModeData, sizeof *Ip4ModeData);
    Ip4ModeData->IsStarted = instance->State == kInstanceConfigured;
    Ip4ModeData->MaxPacketSize = service->MaxPacketSize;
    Ip4ModeData->ConfigData = instance->ConfigData;
    Ip4ModeData->GroupCount = instance->GroupCount;
    // Groups is kept in network order, so a cast is enough. The memory stays the instance's and is
    // freed in CleanInstance.
    Ip4ModeData->GroupTable = reinterpret_cast<EFI_IPv4_ADDRESS *>(instance->Groups);
    Ip4ModeData->IcmpTypeCount = sizeof kIcmpTypes / sizeof kIcmpTypes[0];
    Ip4ModeData->IcmpTypeList = const_cast<EFI_IP4_ICMP_TYPE *>(kIcmpTypes);
    if (Ip4ModeData->IsStarted && instance->Interface) {
      Ip4Interface *interface = instance->Interface;
      // The interface's address replaces the copied one, because with UseDefaultAddress the
      // caller's configuration need not hold the address in use.
      Ip4ModeData->ConfigData.StationAddress = Ipv4FromHost(interface->Ip);
      Ip4ModeData->ConfigData.SubnetMask = Ipv4FromHost(interface->SubnetMask);
      Ip4ModeData->IsConfigured = interface->Configured;
      EFI_IP4_ROUTE_TABLE *routes = nullptr;
      UINT32 count = 0;
      if (EFI_ERROR(BuildRouteArray(instance->RouteTable, &routes, &count))) return EFI_OUT_OF_RESOURCES;
      // The old array goes only after the new one is built, so a failed build leaves it intact. A
      // RouteTable pointer from an earlier call is stale from here on.
      FreePool(instance->EfiRouteTable);
      instance->EfiRouteTable = routes;
      instance->EfiRouteCount = count;
      Ip4ModeData->RouteCount = count;
      Ip4ModeData->RouteTable = routes;
    }
  }
  return service->Mnp->GetModeData(service->Mnp, MnpConfigData, SnpModeData);
}

EFI_STATUS EFIAPI Configure(EFI_IP4_PROTOCOL *This, EFI_IP4_CONFIG_DATA *IpConfigData) {
  Ip4Instance *instance = CheckedInstance(This);
  if (!instance) return EFI_INVALID_PARAMETER;
  if (IpConfigData && !IpConfigData->UseDefaultAddress &&
      !ValidStation(ReadBigEndian32(IpConfigData->StationAddress.Addr), ReadBigEndian32(IpConfigData->SubnetMask.Addr)))
    return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  EFI_STATUS status = EFI_SUCCESS;
  if (!IpConfigData) {
    status = CleanInstance(instance);
    instance->State = kUnconfigured;
  } else if (instance->State == kInstanceConfigured) {
    const EFI_IP4_CONFIG_DATA &old = instance->ConfigData;
    // A configured instance cannot change its address, mask or use of the default address; it must
    // first be reset with a null configuration. Settings such as AcceptPromiscuous may change in
    // place.
    if (IpConfigData->UseDefaultAddress != old.UseDefaultAddress ||
        (!old.UseDefaultAddress &&
         (CompareMem(&IpConfigData->StationAddress, &old.StationAddress, sizeof old.StationAddress) != 0 ||
          CompareMem(&IpConfigData->SubnetMask, &old.SubnetMask, sizeof old.SubnetMask) != 0))) {
      status = EFI_ALREADY_STARTED;
    } else if (IpConfigData->UseDefaultAddress && !HasMapping(instance)) {
      status = EFI_NO_MAPPING;
    } else if (EFI_ERROR(CancelTokens(instance, nullptr))) {
      status = EFI_DEVICE_ERROR;
    } else {
      // Reached only when no token is pending, so no request is begun under the old settings and
      // finished under the new ones.
      instance->ConfigData = *IpConfigData;
    }
  } else {
    status = ConfigureFresh(instance, *IpConfigData);
  }
  // Needed on reset as well as on configuration, since an instance that leaves its interface may
  // have been the last one asking for promiscuous reception.
  UpdatePromiscuous(instance->Service);
  DispatchDeferredCalls();
  return status;
}

EFI_STATUS EFIAPI GroupsMember(EFI_IP4_PROTOCOL *This, BOOLEAN JoinFlag, EFI_IPv4_ADDRESS *GroupAddress) {
  Ip4Instance *instance = CheckedInstance(This);
  if (!instance) return EFI_INVALID_PARAMETER;
  if (JoinFlag && !GroupAddress) return EFI_INVALID_PARAMETER;
  UINT32 group = GroupAddress ? ReadBigEndian32(GroupAddress->Addr) : 0;
  if (GroupAddress && (group & 0xF0000000u) != 0xE0000000u) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  if (instance->State != kInstanceConfigured) return EFI_NOT_STARTED;
  if (!HasMapping(instance)) return EFI_NO_MAPPING;
  // Leaving with a null group means leaving all groups, the call CleanInstance makes too.
  EFI_STATUS status = InstanceGroups(instance, JoinFlag, GroupAddress ? &group : nullptr);
  DispatchDeferredCalls();
  return status;
}

EFI_STATUS EFIAPI Routes(EFI_IP4_PROTOCOL *This, BOOLEAN DeleteRouteFlag, EFI_IPv4_ADDRESS *SubnetAddress,
                         EFI_IPv4_ADDRESS *SubnetMask, EFI_IPv4_ADDRESS *GatewayAddress) {
  Ip4Instance *instance = CheckedInstance(This);
  if (!instance || !SubnetAddress || !SubnetMask || !GatewayAddress) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  if (instance->State != kInstanceConfigured) return EFI_NOT_STARTED;
  if (!HasMapping(instance)) return EFI_NO_MAPPING;
  UINT32 dest = ReadBigEndian32(SubnetAddress->Addr);
  UINT32 mask = ReadBigEndian32(SubnetMask->Addr);
  UINT32 gateway = ReadBigEndian32(GatewayAddress->Addr);
  // A length above 32 marks a mask whose ones are not contiguous, such as 255.0.255.0.
  if (Ipv4MaskLength(mask) > 32) return EFI_INVALID_PARAMETER;
  const Ip4Interface *interface = instance->Interface;
  // The gateway must be reachable on the interface's own subnet.
  if (gateway != 0 && (((gateway ^ interface->Ip) & interface->SubnetMask) != 0 ||
                       CastOnInterface(interface, gateway) >= kCastLocalBroadcast))
    return EFI_INVALID_PARAMETER;
  return DeleteRouteFlag ? DeleteRoute(instance->RouteTable, dest, mask, gateway)
                         : AddRoute(instance->RouteTable, dest, mask, gateway);
}

EFI_STATUS EFIAPI Cancel(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token) {
  Ip4Instance *instance = CheckedInstance(This);
  if (!instance) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  if (instance->State != kInstanceConfigured) return EFI_NOT_STARTED;
  if (!HasMapping(instance)) return EFI_NO_MAPPING;
  return CancelTokens(instance, Token);
}

EFI_STATUS EFIAPI Poll(EFI_IP4_PROTOCOL *This) {
  Ip4Instance *instance = CheckedInstance(This);
  if (!instance) return EFI_INVALID_PARAMETER;
  // HasMapping is not asked for, so an instance still waiting for the default address can poll.
  if (instance->State != kInstanceConfigured) return EFI_NOT_STARTED;
  EFI_STATUS status = instance->Service->Mnp->Poll(instance->Service->Mnp);
  DispatchDeferredCalls();
  return status;
}

// Positional, so the order must be that of the members in EFI_IP4_PROTOCOL.
constexpr EFI_IP4_PROTOCOL kProtocolTemplate = {GetModeData, Configure, GroupsMember, Routes,
                                                Transmit,    Receive,   Cancel,       Poll};

}  // namespace

// Sets only what must not be zero, plus the state; pointers such as Interface, RouteTable and
// Groups must already be null, as CleanInstance tests or frees them.
VOID InitInstance(Ip4Instance *Instance, Ip4Service *Service) {
  Instance->Signature = kInstanceSignature;
  Instance->Ip4Proto = kProtocolTemplate;
  Instance->State = kUnconfigured;
  Instance->Service = Service;
  InitializeListHead(&Instance->Link);
  InitializeListHead(&Instance->AddrLink);
  InitializeListHead(&Instance->Received);
  InitializeListHead(&Instance->Delivered);
  InitKeyValueMap(&Instance->RxTokens);
  InitKeyValueMap(&Instance->TxTokens);
}

// With a Token, cancels that one and reports EFI_NOT_FOUND if neither map holds it; with null,
// cancels everything.
EFI_STATUS CancelTokens(Ip4Instance *Instance, EFI_IP4_COMPLETION_TOKEN *Token) {
  BOOLEAN found = FALSE;
  for (KeyValueItem &item : Items(&Instance->TxTokens.Used)) {
    if (Token && item.Key != Token) continue;
    found = TRUE;
    auto *wrap = static_cast<Ip4TxTokenWrap *>(item.Value);
    // The transmit item is not removed here. That is left to the completion of the cancelled
    // frames, so the map may still hold it afterwards.
    if (Instance->Interface) CancelFrames(Instance->Interface, EFI_ABORTED, FrameOfPacket, wrap->Packet);
    if (Token) break;
  }
  if (!found || !Token) {
    for (KeyValueItem &item : Items(&Instance->RxTokens.Used)) {
      if (Token && item.Key != Token) continue;
      found = TRUE;
      // The token is taken out of the item before the item leaves the map, and its status is set
      // before the event tells the caller to look.
      auto *token = static_cast<EFI_IP4_COMPLETION_TOKEN *>(item.Key);
      RemoveKeyValueItem(&Instance->RxTokens, &item);
      token->Status = EFI_ABORTED;
      token->Packet.RxData = nullptr;
      gBS->SignalEvent(token->Event);
      if (Token) break;
    }
  }
  // Runs queued completions before the counts are read, so that tokens finished by them are not
  // taken for pending.
  DispatchDeferredCalls();
  if (Token) return found ? EFI_SUCCESS : EFI_NOT_FOUND;
  return Instance->TxTokens.Count > 0 || Instance->RxTokens.Count > 0 ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS CleanInstance(Ip4Instance *Instance) {
  // Both early returns come before anything is released, so the interface and routes stay usable
  // while tokens or groups remain.
  if (EFI_ERROR(CancelTokens(Instance, nullptr))) return EFI_DEVICE_ERROR;
  if (EFI_ERROR(InstanceGroups(Instance, FALSE, nullptr))) return EFI_DEVICE_ERROR;
  Ip4Service *service = Instance->Service;
  RemoveEntryList(&Instance->AddrLink);
  if (Ip4Interface *interface = Instance->Interface) {
    // The ARP protocol is closed before the interface reference is dropped, since the last release
    // may take the ARP child with it.
    if (interface->ArpHandle)
      gBS->CloseProtocol(interface->ArpHandle, &gEfiArpProtocolGuid, service->Image, Instance->Handle);
    ReleaseInterface(interface, Instance);
    Instance->Interface = nullptr;
  }
  if (Ip4RouteTable *table = Instance->RouteTable) {
    ReleaseRouteTable(table->Next);
    table->Next = nullptr;
    ReleaseRouteTable(table);
    Instance->RouteTable = nullptr;
  }
  FreePool(Instance->EfiRouteTable);
  Instance->EfiRouteTable = nullptr;
  Instance->EfiRouteCount = 0;
  FreePool(Instance->Groups);
  Instance->Groups = nullptr;
  Instance->GroupCount = 0;
  for (PacketBuffer &packet : Packets(&Instance->Received)) FreePacketBuffer(&packet);
  {
    // Wraps the caller still holds are recycled by it later, without this instance.
    TplGuard lock(TPL_NOTIFY);
    for (Ip4RxDataWrap &wrap : RxWraps(&Instance->Delivered)) RemoveEntryList(&wrap.Link);
  }
  // CancelTokens succeeded above, so neither map still holds a caller's token.
  CleanKeyValueMap(&Instance->RxTokens);
  CleanKeyValueMap(&Instance->TxTokens);
  return EFI_SUCCESS;
}

}  // namespace ip4
