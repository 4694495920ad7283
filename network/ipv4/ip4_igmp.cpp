// IGMP, host side (version 2, and version 1 while a version-1 querier is heard): the
// service's group records, reports, leaves and the queries that ask for reports.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "ip4_records.h"
#include "network/ipv4_address.h"

namespace ip4 {

namespace {

constexpr UINT32 kIgmpLength = 8;
constexpr UINT8 kMembershipQuery = 0x11;
constexpr UINT8 kV1Report = 0x12;
constexpr UINT8 kV2Report = 0x16;
constexpr UINT8 kLeaveGroup = 0x17;
// Counted down by IgmpTick, one per second; each version-1 query sets it back to the full value.
constexpr INTN kV1QuerierSeconds = 400;
constexpr INTN kUnsolicitedDelay = 10;

IgmpGroup *FindGroup(Ip4Service *Service, UINT32 Address) {
  for (IgmpGroup &group : Groups(&Service->Groups))
    if (group.Address == Address) return &group;
  return nullptr;
}

// Lets the network driver map the group address, so the mapping follows the link type. Address is
// in host order, as in the group records.
EFI_STATUS GroupMac(Ip4Service *Service, UINT32 Address, EFI_MAC_ADDRESS *Mac) {
  EFI_IP_ADDRESS ip{};
  ip.v4 = Ipv4FromHost(Address);
  return Service->Mnp->McastIpToMac(Service->Mnp, FALSE, &ip, Mac);
}

// Builds one 8-byte message and passes it to Output. The head room reserved in front leaves space
// for the headers of the lower layers.
EFI_STATUS SendIgmp(Ip4Service *Service, UINT32 Destination, UINT8 Type, UINT32 Group) {
  PacketBuffer *packet = AllocatePacketBuffer(kHeadSpace + kIgmpLength);
  if (!packet) return EFI_OUT_OF_RESOURCES;
  ReservePacketHead(packet, kHeadSpace);
  UINT8 *message = AllocatePacketSpace(packet, kIgmpLength, FALSE);
  message[0] = Type;
  message[1] = 0;
  message[2] = message[3] = 0;
  WriteBigEndian32(message + 4, Group);
  // Both the group and the zeroed checksum field have to be in place before this sum.
  WriteLittleEndian16(message + 2, static_cast<UINT16>(~ChecksumBlock(message, kIgmpLength)));
  static const UINT8 kRouterAlert[4] = {0x94, 0x04, 0x00, 0x00};
  HostHeader header{};
  // A time to live of 1 keeps the message on the local link.
  header.Ttl = 1;
  header.Protocol = kProtocolIgmp;
  header.Dst = Destination;
  EFI_STATUS status = Output(Service, nullptr, packet, &header, kRouterAlert, sizeof kRouterAlert, 0,
                             FreeSentPacket, nullptr);
  if (EFI_ERROR(status)) FreePacketBuffer(packet);
  return status;
}

// A report goes to the group itself, so that other members hear it and can drop their own. While a
// version-1 querier was heard recently, the version-1 type is used.
EFI_STATUS SendReport(Ip4Service *Service, const IgmpGroup &Group) {
  return SendIgmp(Service, Group.Address, Service->IgmpV1QuerierTimer > 0 ? kV1Report : kV2Report, Group.Address);
}

VOID AskForReport(IgmpGroup *Group, INTN Delay) {
  // A report already due sooner keeps its time: 3 stays 3 when 10 is asked for. A delay of 0
  // becomes 1, because 0 in DelayTime means that no report is pending.
  if (Group->DelayTime == 0 || Group->DelayTime > Delay) Group->DelayTime = Delay < 1 ? 1 : Delay;
}

// An instance keeps its groups in network order, the service's records are in host order, hence
// the swaps. The longer array is allocated first, so that no allocation can fail once the group
// has been joined.
EFI_STATUS JoinGroup(Ip4Instance *Instance, UINT32 Address) {
  for (UINT32 i = 0; i < Instance->GroupCount; ++i)
    if (SwapBytes32(Instance->Groups[i]) == Address) return EFI_ALREADY_STARTED;
  Ip4Service *service = Instance->Service;
  UINT32 *groups = AllocateZeroPoolOf<UINT32>(Instance->GroupCount + 1);
  if (!groups) return EFI_OUT_OF_RESOURCES;
  if (IgmpGroup *existing = FindGroup(service, Address)) {
    // Another instance has joined the group already: no report and no filter change are needed.
    ++existing->RefCount;
  } else {
    IgmpGroup *group = AllocateZeroPoolOf<IgmpGroup>();
    EFI_STATUS status = group ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
    if (group) {
      InitializeListHead(&group->Link);
      group->RefCount = 1;
      group->Address = Address;
      // One report goes out below; IgmpTick repeats it on the tenth tick unless another host's
      // report comes first.
      group->DelayTime = kUnsolicitedDelay;
      group->ReportByUs = TRUE;
      status = GroupMac(service, Address, &group->Mac);
    }
    if (!EFI_ERROR(status)) status = SendReport(service, *group);
    if (!EFI_ERROR(status)) {
      status = service->Mnp->Groups(service->Mnp, TRUE, &group->Mac);
      // Several groups can map to one MAC address, 32 of them on Ethernet, so the filter may
      // already be set for another group.
      if (status == EFI_ALREADY_STARTED) status = EFI_SUCCESS;
    }
    if (EFI_ERROR(status)) {
      FreePool(group);
      FreePool(groups);
      return status;
    }
    // The record is linked only once all steps have succeeded, so the failure path can simply free
    // it.
    InsertHeadList(&service->Groups, &group->Link);
  }
  CopyMem(groups, Instance->Groups, Instance->GroupCount * sizeof(UINT32));
  groups[Instance->GroupCount] = SwapBytes32(Address);
  FreePool(Instance->Groups);
  Instance->Groups = groups;
  ++Instance->GroupCount;
  return EFI_SUCCESS;
}

EFI_STATUS LeaveServiceGroup(Ip4Service *Service, UINT32 Address) {
  IgmpGroup *group = FindGroup(Service, Address);
  if (!group) return EFI_DEVICE_ERROR;
  if (--group->RefCount > 0) return EFI_SUCCESS;
  // The MAC filter must stay while another joined group maps to the same address, or that group
  // would stop receiving.
  BOOLEAN shared = FALSE;
  for (IgmpGroup &other : Groups(&Service->Groups))
    if (&other != group && CompareMem(&other.Mac, &group->Mac, sizeof group->Mac) == 0) shared = TRUE;
  if (!shared) {
    EFI_STATUS status = Service->Mnp->Groups(Service->Mnp, FALSE, &group->Mac);
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return EFI_DEVICE_ERROR;
  }
  // A leave is sent only if the last report for the group was ours, and not to a version-1
  // querier, as version 1 has no such message. Its result is ignored, so a failed send does not
  // block the leave.
  if (group->ReportByUs && Service->IgmpV1QuerierTimer == 0)
    SendIgmp(Service, kAllRoutersGroup, kLeaveGroup, group->Address);
  RemoveEntryList(&group->Link);
  FreePool(group);
  return EFI_SUCCESS;
}

}  // namespace

// Joins the group without sending a report. The zeroed DelayTime and ReportByUs keep IgmpTick from
// reporting it.
EFI_STATUS JoinAllSystems(Ip4Service *Service) {
  IgmpGroup *group = AllocateZeroPoolOf<IgmpGroup>();
  if (!group) return EFI_OUT_OF_RESOURCES;
  InitializeListHead(&group->Link);
  group->RefCount = 1;
  group->Address = kAllSystemsGroup;
  EFI_STATUS status = GroupMac(Service, kAllSystemsGroup, &group->Mac);
  if (!EFI_ERROR(status)) {
    status = Service->Mnp->Groups(Service->Mnp, TRUE, &group->Mac);
    if (status == EFI_ALREADY_STARTED) status = EFI_SUCCESS;
  }
  if (EFI_ERROR(status)) {
    FreePool(group);
    return status;
  }
  InsertTailList(&Service->Groups, &group->Link);
  return EFI_SUCCESS;
}

// Frees the records whatever their reference counts. CleanService removes the MAC filters first,
// since these records hold the addresses.
VOID FreeServiceGroups(Ip4Service *Service) {
  for (IgmpGroup &group : Groups(&Service->Groups)) {
    RemoveEntryList(&group.Link);
    FreePool(&group);
  }
}

// Takes over the packet and frees it on each path. A message shorter than 8 bytes fails the copy
// and is counted as dropped.
VOID IgmpInput(Ip4Service *Service, PacketBuffer *Packet) {
  UINT8 message[kIgmpLength];
  if (CopyPacketData(Packet, 0, kIgmpLength, message) != kIgmpLength || ChecksumPacketBuffer(Packet) != 0xFFFF) {
    ++Service->Dropped;
    FreePacketBuffer(Packet);
    return;
  }
  UINT32 address = ReadBigEndian32(message + 4);
  if (message[0] == kMembershipQuery) {
    INTN response = message[1];
    // The response time is in tenths of a second. Zero marks a version-1 query, which carries no
    // time, so 100 stands in: 100 / 10 = 10 seconds.
    if (response == 0) {
      Service->IgmpV1QuerierTimer = kV1QuerierSeconds;
      response = 100;
    }
    INTN delay = response / 10;
    if (address != kAllSystemsGroup) {
      for (IgmpGroup &group : Groups(&Service->Groups)) {
        // The all-systems group is never reported.
        if (group.Address == kAllSystemsGroup) continue;
        // Address 0 is a general query, asking for all groups; otherwise only the named one is
        // due.
        if (address == 0 || group.Address == address) AskForReport(&group, delay);
      }
    }
  } else if (message[0] == kV1Report || message[0] == kV2Report) {
    IgmpGroup *group = FindGroup(Service, address);
    // Another host reported the group first, so the pending report is cancelled. Clearing
    // ReportByUs also keeps a later leave silent.
    if (group && group->DelayTime > 0) {
      group->DelayTime = 0;
      group->ReportByUs = FALSE;
    }
  }
  FreePacketBuffer(Packet);
}

VOID IgmpTick(Ip4Service *Service) {
  if (Service->IgmpV1QuerierTimer > 0) --Service->IgmpV1QuerierTimer;
  for (IgmpGroup &group : Groups(&Service->Groups)) {
    // A zero delay is idle. A delay of 1 is sent on this tick; 3 waits for the third.
    if (group.DelayTime <= 0 || --group.DelayTime > 0) continue;
    SendReport(Service, group);
    group.ReportByUs = TRUE;
  }
}

// Join needs a Group. When leaving, a null Group means all groups of the instance, and having none
// is then still a success.
EFI_STATUS InstanceGroups(Ip4Instance *Instance, BOOLEAN Join, const UINT32 *Group) {
  if (Join) return JoinGroup(Instance, *Group);
  BOOLEAN found = FALSE;
  // Runs from the end, so closing the gap after a removal does not shift entries still to be
  // visited.
  for (UINT32 i = Instance->GroupCount; i > 0; --i) {
    UINT32 address = SwapBytes32(Instance->Groups[i - 1]);
    if (Group && address != *Group) continue;
    EFI_STATUS status = LeaveServiceGroup(Instance->Service, address);
    if (EFI_ERROR(status)) return status;
    found = TRUE;
    // Each entry is removed right after its group was left, so the array stays true if a later
    // leave fails. With three groups and i = 2, the one entry at index 2 moves down to index 1.
    CopyMem(&Instance->Groups[i - 1], &Instance->Groups[i], (Instance->GroupCount - i) * sizeof(UINT32));
    if (--Instance->GroupCount == 0) {
      FreePool(Instance->Groups);
      Instance->Groups = nullptr;
    }
    if (Group) break;
  }
  if (Group && !found) return EFI_NOT_FOUND;
  return EFI_SUCCESS;
}

}  // namespace ip4
