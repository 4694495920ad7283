// The hosted platform's core: handle database, events, timers and TPLs, memory, images
// and the system table. One core is active in a process at a time; the boot-service
// functions it puts in the system table act on that core.
//
// This header is the contract between the core and the other host modules (runtime,
// console, storage, devices, machine) and the tests. The modules publish their
// protocols through the standard boot services of SystemTable(), as any driver would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "efi/system_table.h"

namespace host {

struct CoreOptions {
  // A virtual clock advances only through Stall, AdvanceClock, polls that find nothing
  // (Poll below) and waits that would otherwise block; a real clock follows the host's
  // monotonic time.
  bool virtual_clock = true;
  std::u16string firmware_vendor = u"Hosted Platform";
  uint32_t firmware_revision = 0x00010000;
};

// Why a boot ended early: an image called ResetSystem.
struct ResetRequest {
  EFI_RESET_TYPE type;
  EFI_STATUS status;
  std::u16string data;  // the reset string, if any
};

// The watchdog as an image last set it (a timeout of 0 means disarmed).
struct WatchdogState {
  uint64_t timeout_seconds = 0;
  uint64_t code = 0;
  uint64_t set_at = 0;  // Now() when it was set
};

class Core {
 public:
  explicit Core(const CoreOptions &options = {});
  ~Core();
  Core(const Core &) = delete;
  Core &operator=(const Core &) = delete;

  static Core &Current();  // the active core; aborts when none

  EFI_SYSTEM_TABLE *SystemTable();
  EFI_BOOT_SERVICES *BootServices();

  // The runtime module installs its table here; the core fixes the header and CRCs and
  // fills members left null with its own (GetNextHighMonotonicCount; ResetSystem calls
  // RequestReset; the rest return EFI_UNSUPPORTED). Until then the core's own table with
  // those members is in place.
  void SetRuntimeServices(EFI_RUNTIME_SERVICES *rt);
  // After a module sets ConIn/ConOut/StdErr and their handles, recompute the table CRC.
  void UpdateSystemTableCrc();

  // Time in 100 ns units since the core started.
  uint64_t Now() const;
  // How much of Now() passed inside Stall: an image pausing on purpose, not waiting for
  // something (the idle detector leaves it out).
  uint64_t StalledTime() const;
  // Virtual clock only: move time forward, firing the timers that fall due in order.
  void AdvanceClock(uint64_t ticks_100ns);

  // Called whenever the core waits (WaitForEvent, Stall, CheckEvent): devices poll the
  // outside world here (keyboard, sockets). Returns an id for RemovePollHook.
  int AddPollHook(std::function<void()> hook);
  void RemovePollHook(int id);

  // A device service an image polls found nothing yet (no key, no packet; or the time
  // was read): the poll hooks run and, on a virtual clock, the time one poll takes
  // passes, so a loop polling until a timer fires ends, and one polling without end is
  // seen idle. CheckEvent of an event not ready does the same.
  void Poll();

  // Called by the runtime module's ResetSystem: ends the running boot, unwinding to
  // Boot() (or LoadDriver()) without running the destructors of the frames in between,
  // so the caller must hold nothing that needs one; never returns. Outside a boot it
  // reports the reset and aborts the process.
  [[noreturn]] void RequestReset(const ResetRequest &request);

  // Load an image from a host file (a hosted image .so) and start it with the given
  // load options (UCS-2 command line), as the platform's boot manager would.
  // Returns the image's exit status; *reset is set when the boot ended in a reset (and
  // the reset's status is returned). With device_path, the handle carrying its device
  // part (if any) becomes DeviceHandle and the rest FilePath; without, FilePath is a
  // file-path node of the file's name. A missing host file gives EFI_NOT_FOUND.
  EFI_STATUS Boot(const std::string &host_path, const std::u16string &load_options,
                  EFI_DEVICE_PATH_PROTOCOL *device_path, ResetRequest *reset);

  // Load a driver image and start it (as the machine does for its driver list).
  // *image_handle (optional) receives the handle, null when the image did not stay.
  // A reset during the driver's entry ends it with EFI_ABORTED; LastReset() tells why.
  EFI_STATUS LoadDriver(const std::string &host_path, EFI_HANDLE *image_handle);

  // The reset that ended the last Boot() or LoadDriver(), if any.
  const ResetRequest *LastReset() const;

  // The platform's own image handle: parent of booted images, and the agent of
  // HandleProtocol opens.
  EFI_HANDLE PlatformImageHandle() const;

  // Why the last LoadImage of a file failed (the dynamic loader's message), for launchers.
  const std::string &LastImageLoadError() const;

  // The watchdog as last set. On a real clock an expiry resets (EfiResetCold,
  // EFI_TIMEOUT); on a virtual clock it is only recorded here.
  WatchdogState Watchdog() const;

  // Pages of each memory type as the allocation services counted them (loaded images
  // included, free memory as EfiConventionalMemory): now, and as they stood when
  // GetMemoryMap last returned a map.
  std::map<uint32_t, uint64_t> PageCounts() const;
  std::map<uint32_t, uint64_t> PageCountsAtLastMap() const;

  // Signal an event group (for example exit boot services, ready to boot).
  void SignalEventGroup(const EFI_GUID &group);

  // The runtime module's variable and time services check their level here: false,
  // after a report on standard error, when an image calls one above TPL_CALLBACK (the
  // caller is the service's return address); the service then answers EFI_UNSUPPORTED.
  enum class RuntimeService { kVariable, kTime };
  bool RuntimeCallAllowed(RuntimeService kind, const char *service, const void *caller) const;

  struct Impl;

 private:
  Impl *impl_;
};

}  // namespace host
