// The inside of host::Core: one service object per area, reachable from each other
// through the Impl, and the tables images see.
#pragma once

#include <csetjmp>
#include <optional>
#include <string>
#include <vector>

#include "driver_connection.h"
#include "events.h"
#include "handle_database.h"
#include "host/core.h"
#include "images.h"
#include "memory.h"

namespace host {

struct Core::Impl {
  Impl(Core &owner, const CoreOptions &options);
  ~Impl();

  Core &core;
  CoreOptions options;
  std::u16string vendor;
  EFI_SYSTEM_TABLE system_table{};
  EFI_BOOT_SERVICES boot_services{};
  EFI_RUNTIME_SERVICES platform_runtime{};  // until the runtime module brings its own

  MemoryService memory;
  EventService events;
  HandleDatabase handles;
  DriverConnection drivers;
  ImageService images;

  // Configuration tables, mirrored into the system table.
  std::vector<EFI_CONFIGURATION_TABLE> config_tables;
  EFI_STATUS InstallConfigurationTable(const EFI_GUID *guid, void *table);

  uint64_t monotonic_count = 0;
  EFI_STATUS GetNextMonotonicCount(UINT64 *count);
  EFI_STATUS GetNextHighMonotonicCount(UINT32 *high);

  WatchdogState watchdog{};
  EFI_EVENT watchdog_event = nullptr;
  EFI_STATUS SetWatchdogTimer(UINTN timeout, UINT64 code, UINTN data_size, CHAR16 *data);

  bool boot_services_exited = false;
  EFI_STATUS ExitBootServices(EFI_HANDLE image, UINTN map_key);

  // Where a reset lands: the innermost Boot or LoadDriver.
  struct ResetLanding {
    jmp_buf jump;
    size_t image_depth;
    EventService::Mark events;
  };
  std::vector<ResetLanding *> landings;
  std::optional<ResetRequest> pending_reset;

  void UpdateCrc(EFI_TABLE_HEADER *header);
  void FillBootServices();
  void FillPlatformRuntime(EFI_RUNTIME_SERVICES *rt);
  EFI_STATUS LoadHostFile(const std::string &host_path, EFI_DEVICE_PATH_PROTOCOL *device_path, EFI_HANDLE *image);
};

// The core the boot-service entry points act on.
Core::Impl &ActiveCore();

uint32_t Crc32(const void *data, size_t size);

}  // namespace host
