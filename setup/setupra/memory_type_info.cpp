/*
 * Compares the page counts this boot started with, taken from the hand-off block list, with the
 * counts in the configuration table, and stores adjusted counts in a variable for the next boot.
 * The earlier table decides which types are kept and in what order; a type missing from the
 * current one keeps its count. Nothing is written in recovery mode, when either table is missing,
 * or when the variable exists and no count changed.
 */
#include "memory_type_info.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/configuration_tables.h"
#include "efi/pi_hob.h"
#include "setupra_state.h"
#include "support/configuration_table.h"

namespace {

constexpr UINT32 kEndType = 15;  // EfiMaxMemoryType
constexpr UINTN kMaxEntries = 64;
constexpr UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// The boot mode of the hand-off information block, or full configuration without one.
UINT32 BootMode() {
  if (!gHobList) return BOOT_WITH_FULL_CONFIGURATION;
  const auto *hob = static_cast<const EFI_HOB_GENERIC_HEADER *>(gHobList);
  if (hob->HobType != EFI_HOB_TYPE_HANDOFF || hob->HobLength < sizeof(EFI_HOB_HANDOFF_INFO_TABLE))
    return BOOT_WITH_FULL_CONFIGURATION;
  return reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(hob)->BootMode;
}

// The GUID extension block of the memory-type information and its entry count.
const EFI_MEMORY_TYPE_INFORMATION *PreviousTable(UINTN *Count) {
  if (!gHobList) return nullptr;
  const auto *at = static_cast<const UINT8 *>(gHobList);
  // The step limit ends the walk over a list without an end marker. A block shorter than its
  // header ends it too, since a length of 0 would never advance.
  for (UINTN steps = 0; steps < 4096; ++steps) {
    const auto *hob = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(at);
    if (hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || hob->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) return nullptr;
    if (hob->HobType == EFI_HOB_TYPE_GUID_EXTENSION && hob->HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        CompareMem(&reinterpret_cast<const EFI_HOB_GUID_TYPE *>(hob)->Name, &gEfiMemoryTypeInformationGuid,
                   sizeof(EFI_GUID)) == 0) {
      *Count = (hob->HobLength - sizeof(EFI_HOB_GUID_TYPE)) / sizeof(EFI_MEMORY_TYPE_INFORMATION);
      // The count comes from the block's length and may include the end entry, so the caller stops
      // at whichever comes first.
      return reinterpret_cast<const EFI_MEMORY_TYPE_INFORMATION *>(at + sizeof(EFI_HOB_GUID_TYPE));
    }
    at += hob->HobLength;
  }
  return nullptr;
}

}  // namespace

VOID UpdateMemoryTypeInformation() {
  const UINT32 mode = BootMode();
  if (mode == BOOT_IN_RECOVERY_MODE) return;
  bool exists = true;
  if (mode != BOOT_WITH_DEFAULT_SETTINGS) {
    UINTN size = 0;
    // A size of 0 without a buffer only probes for the variable. In default-settings mode the
    // probe is skipped and exists stays true, so only a changed count leads to a write.
    exists = gRT->GetVariable(u"MemoryTypeInformation", &gEfiMemoryTypeInformationGuid, nullptr, &size, nullptr) ==
             EFI_BUFFER_TOO_SMALL;
  }
  VOID *table = nullptr;
  if (LookupConfigurationTable(&gEfiMemoryTypeInformationGuid, &table) != EFI_SUCCESS || !table) return;
  UINTN previousCount = 0;
  const EFI_MEMORY_TYPE_INFORMATION *previous = PreviousTable(&previousCount);
  if (!previous) return;
  const auto *current = static_cast<const EFI_MEMORY_TYPE_INFORMATION *>(table);
  UINTN currentCount = 0;
  while (currentCount < kMaxEntries && current[currentCount].Type != kEndType) ++currentCount;

  // One slot more than the limit, so the end entry still fits behind 64 types.
  EFI_MEMORY_TYPE_INFORMATION updated[kMaxEntries + 1];
  UINTN count = 0;
  bool changed = false;
  for (UINTN i = 0; i < previousCount && count < kMaxEntries && previous[i].Type != kEndType; ++i) {
    updated[count] = previous[i];
    for (UINTN j = 0; j < currentCount; ++j) {
      if (current[j].Type != previous[i].Type) continue;
      const UINT64 was = previous[i].NumberOfPages, now = current[j].NumberOfPages;
      UINT64 next = was;
      // With was = 1000, a use of 600 gives 900 < 1000 and shrinks to 750, but only in
      // default-settings mode. A use of 700 gives 1050 and keeps 1000; a use of 1200 grows to
      // 1500.
      if (now + now / 2 < was) {
        if (mode == BOOT_WITH_DEFAULT_SETTINGS) next = now + now / 4;
      } else if (now > was) {
        next = now + now / 4;
      }
      // Applies to unchanged counts too: 2 pages become 4 and count as a change, while 0 stays 0.
      if (next >= 1 && next <= 3) next = 4;
      // The sums are made in 64 bits so they cannot wrap, then capped to fit the 32-bit field.
      if (next > 0xFFFFFFFF) next = 0xFFFFFFFF;
      if (next != was) changed = true;
      updated[count].NumberOfPages = static_cast<UINT32>(next);
      break;
    }
    ++count;
  }
  updated[count++] = {kEndType, 0};
  if (changed || !exists)
    gRT->SetVariable(u"MemoryTypeInformation", &gEfiMemoryTypeInformationGuid, kAttributes,
                     count * sizeof(EFI_MEMORY_TYPE_INFORMATION), updated);
}
