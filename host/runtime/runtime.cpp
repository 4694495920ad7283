// The runtime services table and the glue between it, the variable store, the clock
// settings and the variable file.
#include "host/runtime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "calendar.h"
#include "variable_file.h"
#include "variable_store.h"

namespace host {

using runtime::ClockSettings;
using runtime::StoredState;
using runtime::Variable;

// State behind the services table, reached by the table's plain functions through gActive. The
// variables and the clock settings share one file, so a change to either writes both.
struct Runtime::Impl {
  // The callback reads clock when it is called, not when it is built, so a variable write carries
  // the current clock settings into the file.
  Impl(Core &c, const RuntimeOptions &o)
      : core(c),
        options(o),
        store({o.non_volatile_store_size, o.volatile_store_size, o.max_variable_size},
              [this](const std::vector<Variable> &next) { return Save(next, clock); }) {}

  // Writes the file for the state after a change; without a file there is nothing to do.
  bool Save(const std::vector<Variable> &variables, const ClockSettings &next_clock) {
    if (options.variable_file.empty()) return true;
    StoredState state;
    state.clock = next_clock;
    // Volatile variables are dropped here, so callers can pass the store's whole list.
    for (const Variable &v : variables)
      if ((v.attributes & EFI_VARIABLE_NON_VOLATILE) != 0) state.variables.push_back(v);
    std::string error;
    // A failed write is reported on stderr and as false, so that the caller can keep its old
    // state.
    if (runtime::WriteVariableFile(options.variable_file, state, &error)) return true;
    std::fprintf(stderr, "efihost: %s\n", error.c_str());
    return false;
  }

  // Writes the file first and adopts the new settings only if that worked, so a failed save leaves
  // the clock in memory as it was. Callers therefore change a copy of clock and pass it in.
  EFI_STATUS SaveClock(const ClockSettings &next_clock) {
    if (!Save(store.Variables(), next_clock)) return EFI_DEVICE_ERROR;
    clock = next_clock;
    return EFI_SUCCESS;
  }

  // The host's clock now, in whole seconds since 1970.
  int64_t HostSeconds() const {
    // Core ticks are divided by 10,000,000 to the second: 25,000,000 ticks after the start add 2
    // seconds, the fraction being dropped.
    return host_time_at_start + static_cast<int64_t>((core.Now() - core_ticks_at_start) / 10000000u);
  }

  // Builds the time shown to images: host seconds plus the stored offset, turned into calendar
  // fields. CalendarFromSeconds leaves the zone and daylight flags at 0, so the stored ones are
  // put back afterwards.
  EFI_TIME Now() const {
    // The clock can run past what EFI_TIME holds (a stall of ages): it stays at the last second.
    EFI_TIME last{};
    last.Year = 9999;
    last.Month = 12;
    last.Day = 31;
    last.Hour = 23;
    last.Minute = 59;
    last.Second = 59;
    EFI_TIME t = runtime::CalendarFromSeconds(
        std::min(HostSeconds() + clock.offset_seconds, runtime::CalendarSeconds(last)));
    t.TimeZone = clock.time_zone;
    t.Daylight = clock.daylight;
    return t;
  }

  Core &core;
  RuntimeOptions options;
  runtime::VariableStore store;
  ClockSettings clock;
  // This and core_ticks_at_start are one reading of two clocks, taken together in Create;
  // HostSeconds measures from that pair.
  int64_t host_time_at_start = 0;
  uint64_t core_ticks_at_start = 0;
  EFI_EVENT exit_boot_services_event = nullptr;
  ResetRequest reset{};
};

namespace {

// The table's functions carry no context argument, so they find the state here, and most use it
// without a null check. It must be set for as long as the core holds a table with these functions
// in it.
Runtime::Impl *gActive = nullptr;
// The table outlives the runtime: images still resident when it goes (drivers unloaded
// by the core later) find the core's own services in it then.
EFI_RUNTIME_SERVICES gTable;

// Refuses the call when the caller, an image, runs above the service's level.
#define REFUSE_ABOVE_TPL(kind, service)                                                                 \
  if (!gActive->core.RuntimeCallAllowed(Core::RuntimeService::kind, service, __builtin_return_address(0))) \
  return EFI_UNSUPPORTED

EFI_STATUS EFIAPI GetTime(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities) {
  // The macro returns from the service itself, and the return address it takes is that of the
  // service's caller. It has to be expanded directly in the service body: in a helper it would
  // name the service, not the image.
  REFUSE_ABOVE_TPL(kTime, "GetTime");
  if (time == nullptr) return EFI_INVALID_PARAMETER;
  // Reading the clock takes time on a board: a loop waiting for a time to come ends.
  gActive->core.Poll();
  *time = gActive->Now();
  if (capabilities != nullptr) {
    capabilities->Resolution = 1;
    capabilities->Accuracy = 50000000;  // 50 ppm, in units of 1e-6 ppm
    capabilities->SetsToZero = FALSE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetTime(EFI_TIME *time) {
  REFUSE_ABOVE_TPL(kTime, "SetTime");
  if (time == nullptr || !runtime::IsValidTime(*time)) return EFI_INVALID_PARAMETER;
  ClockSettings next = gActive->clock;
  // The host's clock is never changed; only the distance to it is kept. With the host at 1000,
  // setting a time worth 4600 stores 3600, and later readings advance with the core's ticks.
  // Nanosecond is lost here.
  next.offset_seconds = runtime::CalendarSeconds(*time) - gActive->HostSeconds();
  next.time_zone = time->TimeZone;
  next.daylight = time->Daylight;
  return gActive->SaveClock(next);
}

EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN *enabled, BOOLEAN *pending, EFI_TIME *time) {
  REFUSE_ABOVE_TPL(kTime, "GetWakeupTime");
  if (enabled == nullptr || pending == nullptr || time == nullptr) return EFI_INVALID_PARAMETER;
  // Pending is worked out on each call instead of being stored: it turns true once the clock
  // reaches the alarm, and stays so until the alarm is disabled or moved, or the clock is set
  // back. The comparison uses calendar fields only, ignoring both time zones.
  const ClockSettings &clock = gActive->clock;
  *enabled = clock.wakeup_enabled ? TRUE : FALSE;
  *pending = clock.wakeup_enabled &&
                     runtime::CalendarSeconds(gActive->Now()) >= runtime::CalendarSeconds(clock.wakeup_time)
                 ? TRUE
                 : FALSE;
  *time = clock.wakeup_time;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN enable, EFI_TIME *time) {
  REFUSE_ABOVE_TPL(kTime, "SetWakeupTime");
  ClockSettings next = gActive->clock;
  // Disabling ignores the time argument, which may then be null, and keeps the earlier alarm time
  // for GetWakeupTime to return.
  if (enable) {
    if (time == nullptr || !runtime::IsValidTime(*time)) return EFI_INVALID_PARAMETER;
    next.wakeup_time = *time;
    // IsValidTime does not check the pads, so without this the caller's stray bytes would be
    // stored and handed back.
    next.wakeup_time.Pad1 = 0;
    next.wakeup_time.Pad2 = 0;
  }
  next.wakeup_enabled = enable != FALSE;
  return gActive->SaveClock(next);
}

EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID **) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI GetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *data_size,
                              VOID *data) {
  REFUSE_ABOVE_TPL(kVariable, "GetVariable");
  return gActive->store.Get(name, guid, attributes, data_size, data);
}

EFI_STATUS EFIAPI GetNextVariableName(UINTN *name_size, CHAR16 *name, EFI_GUID *guid) {
  REFUSE_ABOVE_TPL(kVariable, "GetNextVariableName");
  return gActive->store.GetNextName(name_size, name, guid);
}

EFI_STATUS EFIAPI SetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN data_size,
                              const VOID *data) {
  REFUSE_ABOVE_TPL(kVariable, "SetVariable");
  return gActive->store.Set(name, guid, attributes, data_size, data);
}

EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32 *high_count) {
  if (high_count == nullptr) return EFI_INVALID_PARAMETER;
  ClockSettings next = gActive->clock;
  ++next.high_monotonic_count;
  // The new count is saved before the caller sees it. If the save fails, the stored count and the
  // caller's variable are unchanged, and the next call tries the same number again.
  if (EFI_STATUS status = gActive->SaveClock(next); EFI_ERROR(status)) return status;
  *high_count = next.high_monotonic_count;
  return EFI_SUCCESS;
}

VOID EFIAPI ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status, UINTN data_size, VOID *data) {
  // RequestReset unwinds without running destructors, so the request lives in the
  // runtime rather than in this frame.
  ResetRequest &request = gActive->reset;
  // An unknown type becomes a cold reset, since this service has no way to return an error.
  request.type = type > EfiResetPlatformSpecific ? EfiResetCold : type;
  request.status = status;
  request.data.clear();
  // The reset data is a NUL-terminated string, possibly followed by binary data; read
  // no further than the caller said.
  if (data != nullptr) {
    const auto *text = static_cast<const CHAR16 *>(data);
    // The division rounds down, so a data_size of 5 allows two characters and the odd byte is
    // never read.
    for (UINTN i = 0; i < data_size / sizeof(CHAR16) && text[i] != 0; ++i) request.data.push_back(text[i]);
  }
  gActive->core.RequestReset(request);
}

EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI QueryVariableInfo(UINT32 attributes, UINT64 *max_storage, UINT64 *remaining,
                                    UINT64 *max_variable_size) {
  REFUSE_ABOVE_TPL(kVariable, "QueryVariableInfo");
  return gActive->store.QueryInfo(attributes, max_storage, remaining, max_variable_size);
}

VOID EFIAPI OnExitBootServices(EFI_EVENT, VOID *context) {
  // The context is the Impl that Create passed to CreateEvent. The destructor closes the event
  // before freeing it, so the pointer is still good when this runs.
  static_cast<Runtime::Impl *>(context)->store.EnterRuntime();
}

}  // namespace

std::unique_ptr<Runtime> Runtime::Create(Core &core, const RuntimeOptions &options, std::string *error) {
  if (gActive != nullptr) {
    *error = "another runtime is active";
    return nullptr;
  }
  StoredState state;
  // The file is read before anything is allocated or registered, so a refusal here has nothing to
  // undo. ReadVariableFile is given error to fill in.
  if (!options.variable_file.empty() && !runtime::ReadVariableFile(options.variable_file, options.non_volatile_store_size, &state, error))
    return nullptr;

  auto *impl = new Impl(core, options);
  impl->clock = state.clock;
  impl->store.Load(std::move(state.variables));
  impl->host_time_at_start = options.host_time ? *options.host_time : static_cast<int64_t>(std::time(nullptr));
  impl->core_ticks_at_start = core.Now();

  EFI_RUNTIME_SERVICES &t = gTable;
  t = EFI_RUNTIME_SERVICES{};
  t.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  t.Hdr.Revision = EFI_SPECIFICATION_VERSION;
  t.Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  t.GetTime = GetTime;
  t.SetTime = SetTime;
  t.GetWakeupTime = GetWakeupTime;
  t.SetWakeupTime = SetWakeupTime;
  t.SetVirtualAddressMap = SetVirtualAddressMap;
  t.ConvertPointer = ConvertPointer;
  t.GetVariable = GetVariable;
  t.GetNextVariableName = GetNextVariableName;
  t.SetVariable = SetVariable;
  t.GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  t.ResetSystem = ResetSystem;
  t.UpdateCapsule = UpdateCapsule;
  t.QueryCapsuleCapabilities = QueryCapsuleCapabilities;
  t.QueryVariableInfo = QueryVariableInfo;

  EFI_STATUS status = core.BootServices()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, OnExitBootServices,
                                                      impl, &impl->exit_boot_services_event);
  if (EFI_ERROR(status)) {
    // No Runtime owns the Impl yet, so it has to be freed by hand.
    delete impl;
    *error = "cannot register for ExitBootServices";
    return nullptr;
  }
  // Set before the core receives the table, because the services use gActive as soon as an image
  // calls one.
  gActive = impl;
  core.SetRuntimeServices(&gTable);
  return std::unique_ptr<Runtime>(new Runtime(impl));
}

// Takes ownership of the Impl, which the destructor deletes.
Runtime::Runtime(Impl *impl) : impl_(impl) {}

// Takes things down in the reverse of Create: the event first, as its context is the Impl, then
// the table, and only then gActive and the Impl. Clearing gActive earlier would leave the services
// callable with a null pointer; clearing it at all is what lets a later Create succeed.
Runtime::~Runtime() {
  Core &core = impl_->core;
  core.BootServices()->CloseEvent(impl_->exit_boot_services_event);
  gTable = EFI_RUNTIME_SERVICES{};
  core.SetRuntimeServices(&gTable);  // the core fills in its own members
  gActive = nullptr;
  delete impl_;
}

// The address is that of a static object, so it is the same for every runtime and stays valid
// after this one is destroyed.
EFI_RUNTIME_SERVICES *Runtime::Table() { return &gTable; }

void Runtime::MarkReadOnly(const std::u16string &name, const EFI_GUID &guid) { impl_->store.MarkReadOnly(name, guid); }

}  // namespace host
