// A hosted machine assembled from its description: the core, the runtime with its
// variable file, the console, the storage, Unicode Collation and the drivers, ready to
// boot an image. Destroying it takes the parts down in reverse order.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/core.h"
#include "host/machine_description.h"
#include "host/network.h"
#include "host/runtime.h"
#include "host/storage.h"

namespace host {

struct MachineOptions {
  ConsoleBackend console = ConsoleBackend::kHeadless;
  // Headless: receives the transcript as it is shown.
  std::function<void(std::string_view)> transcript_sink;
  // Headless: typed in place of the description's key script when set.
  std::optional<std::string> key_script;
  // Headless: once the key script is used up, a boot that shows nothing new for this
  // long on the core's clock ends with ended_waiting_for_keys (0: never).
  uint64_t idle_limit_ms = 3000;
};

struct BootOutcome {
  EFI_STATUS status = EFI_SUCCESS;
  std::optional<ResetRequest> reset;
  bool ended_waiting_for_keys = false;
};

class Machine {
 public:
  // Null with *error set ("FILE:LINE: problem" where a setting is at fault).
  static std::unique_ptr<Machine> Assemble(const MachineDescription &description, const MachineOptions &options,
                                           std::string *error);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  Core &core();
  Runtime &runtime();
  Console &console();
  const MachineDescription &description() const;
  // The switch the description names, for test peers to join; null when none.
  std::shared_ptr<VirtualSwitch> NetworkSwitch(const std::string &name) const;
  // The handle of each volume, in description order.
  const std::vector<EFI_HANDLE> &volume_handles() const;

  // Boots image with its arguments (see BuildLoadOptions). An image inside a volume
  // folder is loaded from that volume's device path. False with *error when the image
  // cannot be started at all (missing, not an image); the outcome says how it ended.
  bool Boot(const std::filesystem::path &image, const std::vector<std::string> &arguments, BootOutcome *outcome,
            std::string *error);
  // Boots the description's boot choice.
  bool BootDescribed(BootOutcome *outcome, std::string *error);

  struct Parts;

 private:
  explicit Machine(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// The name of a status ("EFI_NOT_FOUND"), or its number in hexadecimal.
std::string StatusText(EFI_STATUS status);

}  // namespace host
