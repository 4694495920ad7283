// Configuration tables, monotonic counts, the watchdog and ExitBootServices.
#include <algorithm>

#include "core_impl.h"
#include "efi/event_groups.h"

namespace host {
namespace {

// Notify function of the timer event that SetWatchdogTimer arms; it turns the expiry into a cold
// reset request carrying EFI_TIMEOUT.
void EFIAPI WatchdogExpired(EFI_EVENT, VOID *) {
  ActiveCore().core.RequestReset(ResetRequest{EfiResetCold, EFI_TIMEOUT, u"watchdog timer expired"});
}

}  // namespace

EFI_STATUS Core::Impl::InstallConfigurationTable(const EFI_GUID *guid, void *table) {
  if (guid == nullptr) return EFI_INVALID_PARAMETER;
  auto it = std::find_if(config_tables.begin(), config_tables.end(),
                         [guid](const EFI_CONFIGURATION_TABLE &entry) { return entry.VendorGuid == *guid; });
  // A null table asks for removal, which needs an existing entry. Otherwise the entry is replaced
  // or added, so a GUID has at most one entry.
  if (table == nullptr) {
    if (it == config_tables.end()) return EFI_NOT_FOUND;
    config_tables.erase(it);
  } else if (it != config_tables.end()) {
    it->VendorTable = table;
  } else {
    config_tables.push_back(EFI_CONFIGURATION_TABLE{*guid, table});
  }
  // The vector may have moved its storage, so count, pointer and CRC are refreshed together after
  // each change.
  system_table.NumberOfTableEntries = config_tables.size();
  system_table.ConfigurationTable = config_tables.empty() ? nullptr : config_tables.data();
  UpdateCrc(&system_table.Hdr);
  // Whoever waits for this table listens on the event group of its GUID.
  events.SignalGroup(*guid);
  return EFI_SUCCESS;
}

EFI_STATUS Core::Impl::GetNextMonotonicCount(UINT64 *count) {
  if (count == nullptr) return EFI_INVALID_PARAMETER;
  *count = monotonic_count++;
  return EFI_SUCCESS;
}

// From a count of 0x0000000100000005 the new count is 0x0000000200000000 and *high is 2.
EFI_STATUS Core::Impl::GetNextHighMonotonicCount(UINT32 *high) {
  if (high == nullptr) return EFI_INVALID_PARAMETER;
  // The high half moves on and the low half starts again.
  monotonic_count = ((monotonic_count >> 32) + 1) << 32;
  *high = static_cast<UINT32>(monotonic_count >> 32);
  return EFI_SUCCESS;
}

EFI_STATUS Core::Impl::SetWatchdogTimer(UINTN timeout, UINT64 code, UINTN, CHAR16 *) {
  watchdog = WatchdogState{timeout, code, events.Now()};
  // With a virtual clock no timer event is armed; only the recorded timeout, code and start time
  // remain.
  if (events.VirtualClock()) return EFI_SUCCESS;
  // The event is created on first use and kept, so later calls only set its timer anew.
  if (watchdog_event == nullptr &&
      events.Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, WatchdogExpired, nullptr, nullptr, &watchdog_event) !=
          EFI_SUCCESS)
    return EFI_DEVICE_ERROR;
  if (timeout == 0) return events.SetTimer(watchdog_event, TimerCancel, 0);
  // Timer units are 100 ns: 5 seconds become 50,000,000.
  return events.SetTimer(watchdog_event, TimerRelative, static_cast<uint64_t>(timeout) * 10000000ULL);
}

EFI_STATUS Core::Impl::ExitBootServices(EFI_HANDLE image, UINTN map_key) {
  // An outdated map key is refused before anything has changed, so the caller can fetch the map
  // again and retry.
  if (images.Find(image) == nullptr || map_key != memory.MapKey()) return EFI_INVALID_PARAMETER;
  // Signalled before the system table loses its boot services and console pointers below.
  events.SignalGroup(gEfiEventExitBootServicesGuid);
  if (watchdog_event != nullptr) events.SetTimer(watchdog_event, TimerCancel, 0);
  watchdog.timeout_seconds = 0;
  boot_services_exited = true;
  // The consoles and boot services belong to the boot environment, which is over.
  system_table.ConsoleInHandle = nullptr;
  system_table.ConIn = nullptr;
  system_table.ConsoleOutHandle = nullptr;
  system_table.ConOut = nullptr;
  system_table.StandardErrorHandle = nullptr;
  system_table.StdErr = nullptr;
  system_table.BootServices = nullptr;
  UpdateCrc(&system_table.Hdr);
  return EFI_SUCCESS;
}

}  // namespace host
