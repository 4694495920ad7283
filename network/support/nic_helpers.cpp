// Controller look-ups shared by the network drivers.
#include "network/nic_helpers.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/protocol/managed_network.h"
#include "support/device_path.h"
#include "support/network_services.h"

namespace {

// Answers questions about a network controller from its protocols and device path.
// GetNicMacAddress prefers the mode data of the Simple Network interface and otherwise creates a
// Managed Network child just long enough to read it. BuildMacText joins that address with the VLAN
// identifier from GetVlanIdOfHandle into one string.
constexpr UINT32 kMaxMacLength = 32;

EFI_STATUS MacFromMode(const EFI_SIMPLE_NETWORK_MODE &Mode, UINT8 *Address, UINT32 *Length) {
  // The size is cut to 32 because callers such as BuildMacText pass a buffer of exactly that many
  // bytes.
  UINT32 size = Mode.HwAddressSize > kMaxMacLength ? kMaxMacLength : Mode.HwAddressSize;
  CopyMem(Address, Mode.CurrentAddress.Addr, size);
  *Length = size;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS GetNicMacAddress(EFI_HANDLE Handle, UINT8 *Address, UINT32 *Length) {
  if (!Handle || !Address || !Length) return EFI_INVALID_PARAMETER;
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = nullptr;
  if (FindSimpleNetworkForService(Handle, &snp) && snp && snp->Mode) return MacFromMode(*snp->Mode, Address, Length);
  EFI_HANDLE child = nullptr;
  EFI_STATUS status = SpawnBindingChild(Handle, gImageHandle, &gEfiManagedNetworkServiceBindingProtocolGuid, &child);
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  status = gBS->HandleProtocol(child, &gEfiManagedNetworkProtocolGuid, &interface);
  EFI_SIMPLE_NETWORK_MODE mode{};
  if (!EFI_ERROR(status)) {
    auto *mnp = static_cast<EFI_MANAGED_NETWORK_PROTOCOL *>(interface);
    status = mnp->GetModeData(mnp, nullptr, &mode);
    // A child that was never configured answers EFI_NOT_STARTED but still fills in the mode data,
    // which is all that is wanted here.
    if (status == EFI_NOT_STARTED) status = EFI_SUCCESS;
  }
  // The child is removed before the status is checked, so it goes on failure too; the mode is a
  // local copy and outlives it.
  RemoveBindingChild(Handle, gImageHandle, &gEfiManagedNetworkServiceBindingProtocolGuid, child);
  if (EFI_ERROR(status)) return status;
  return MacFromMode(mode, Address, Length);
}

UINT16 GetVlanIdOfHandle(EFI_HANDLE Handle) {
  const EFI_DEVICE_PATH_PROTOCOL *node = GetHandleDevicePath(Handle);
  if (!node || !CheckDevicePathLengths(node, 0)) return 0;
  for (; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    // The length test makes sure the identifier's bytes lie inside the node. They follow the
    // four-byte header, low byte first: 0x64, 0x00 gives 100.
    if (node->Type == MESSAGING_DEVICE_PATH && node->SubType == MSG_VLAN_DP &&
        DeviceNodeLength(node) >= sizeof(VLAN_DEVICE_PATH)) {
      const auto *bytes = reinterpret_cast<const UINT8 *>(node);
      return static_cast<UINT16>(bytes[4] | bytes[5] << 8);
    }
  }
  return 0;
}

EFI_STATUS BuildMacText(EFI_HANDLE Handle, CHAR16 **Text) {
  if (!Text) return EFI_INVALID_PARAMETER;
  *Text = nullptr;
  UINT8 mac[kMaxMacLength];
  UINT32 length = 0;
  EFI_STATUS status = GetNicMacAddress(Handle, mac, &length);
  if (EFI_ERROR(status)) return status;
  static const CHAR16 kDigits[] = u"0123456789ABCDEF";
  // The 6 covers the backslash, four VLAN digits and the terminator. A 6-byte MAC gets 18
  // characters: 12 + 1 + 4 + 1.
  CHAR16 *text = AllocateZeroPoolOf<CHAR16>(2 * length + 6);
  if (!text) return EFI_OUT_OF_RESOURCES;
  UINTN at = 0;
  for (UINT32 i = 0; i < length; ++i) {
    text[at++] = kDigits[mac[i] >> 4];
    text[at++] = kDigits[mac[i] & 15];
  }
  UINT16 vlan = GetVlanIdOfHandle(Handle);
  if (vlan != 0) {
    text[at++] = u'\\';
    // The digits come out highest first with leading zeros, so VLAN 100 (0x0064) becomes 0064.
    for (int shift = 12; shift >= 0; shift -= 4) text[at++] = kDigits[(vlan >> shift) & 15];
  }
  text[at] = 0;
  *Text = text;
  return EFI_SUCCESS;
}

EFI_HANDLE FindNicHandle(EFI_HANDLE Controller, const EFI_GUID *Protocol) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Controller, Protocol, &entries, &count))) return nullptr;
  EFI_HANDLE found = nullptr;
  // The search stops at the first BY_DRIVER entry; opens with other attributes are passed over.
  for (UINTN i = 0; i < count && !found; ++i)
    if ((entries[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) found = entries[i].ControllerHandle;
  gBS->FreePool(entries);
  return found;
}

VOID FreeLanguageTable(LanguageTextRow *Table) {
  if (!Table) return;
  // The row with a null Language only ends the loop; its Text is not freed.
  for (LanguageTextRow *row = Table; row->Language; ++row) {
    FreePool(row->Language);
    FreePool(row->Text);
  }
  FreePool(Table);
}
