// The highest task priority level at which each service may be called, as the UEFI rules
// set it. A call from an image above its level is reported on standard error (the
// service, the level and the caller's image) and refused with EFI_UNSUPPORTED, so an
// image that would misbehave on a board fails here too. Calls the platform makes itself
// are not checked.
#pragma once

#include "efi/system_table.h"

namespace host {

enum class TplRule {
  kMemory,          // allocation services: TPL_NOTIFY and below
  kProtocols,       // protocol handler services, configuration tables: TPL_NOTIFY and below
  kEvents,          // CreateEvent, SetTimer, CloseEvent, CheckEvent: below TPL_HIGH_LEVEL
  kImageStart,      // LoadImage, StartImage, SetWatchdogTimer: below TPL_CALLBACK
  kImageEnd,        // Exit, UnloadImage, Connect/DisconnectController: TPL_CALLBACK and below
  kApplication,     // ExitBootServices: TPL_APPLICATION only
  kRuntimeVariable, // the variable services: TPL_CALLBACK and below
  kRuntimeTime,     // the time services: TPL_CALLBACK and below
};

// False (after the report) when the service may not be called at the current level
// from the code at caller.
bool TplAllows(TplRule rule, const char *service, const void *caller);

}  // namespace host
