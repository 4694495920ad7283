// The hosted platform's runtime services: variables, the real-time clock and reset.
//
// Usage (the launcher or a test, after creating the core):
//   std::string error;
//   auto runtime = host::Runtime::Create(core, {.variable_file = "machine.vars"}, &error);
//   if (!runtime) { report error; stop }     // a damaged or unreadable variable file
// Create installs the table in the core (EFI_SYSTEM_TABLE.RuntimeServices); images then
// reach everything through it. Destroy the runtime before the core: the table then
// holds the core's own services again (variables and time answer EFI_UNSUPPORTED). One
// runtime can be active at a time.
//
// Non-volatile variables, the clock offset, time zone and daylight flags, the wake-up
// alarm and the high monotonic count live in the variable file (format in
// variable_file.h). The file is rewritten safely on every change; a missing file starts
// an empty store; a damaged one, one that is not a regular file (a FIFO is refused before
// it is opened) and one larger than the non-volatile store can hold are refused with a
// message that names it. A "<file>.new" left by a write that was killed is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "efi/system_table.h"
#include "host/core.h"

namespace host {

struct RuntimeOptions {
  // Empty: non-volatile variables and clock settings are kept in memory only.
  std::string variable_file;
  uint64_t non_volatile_store_size = 128 * 1024;
  uint64_t volatile_store_size = 128 * 1024;
  uint64_t max_variable_size = 32 * 1024;  // name (with NUL) plus data
  // The host's clock when the runtime starts, in seconds since 1970-01-01 UTC; from there
  // the clock follows the core's Now(). Unset: read the host's clock.
  std::optional<int64_t> host_time;
};

class Runtime {
 public:
  // Nullptr with *error set when the variable file cannot be read or is damaged, or
  // when another runtime is active.
  static std::unique_ptr<Runtime> Create(Core &core, const RuntimeOptions &options, std::string *error);
  ~Runtime();
  Runtime(const Runtime &) = delete;
  Runtime &operator=(const Runtime &) = delete;

  EFI_RUNTIME_SERVICES *Table();

  // From now on SetVariable answers EFI_WRITE_PROTECTED for this variable (existing or
  // not); GetVariable is unaffected. For the platform's variable-lock service.
  void MarkReadOnly(const std::u16string &name, const EFI_GUID &guid);

  struct Impl;

 private:
  explicit Runtime(Impl *impl);
  Impl *impl_;
};

}  // namespace host
