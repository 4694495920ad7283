// What efihost is asked to do, and how the outcome of a boot becomes its exit status.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "efi/status.h"
#include "host/core.h"

namespace host {

struct LaunchRequest {
  bool help = false;
  std::filesystem::path machine;  // empty: the default machine
  bool setup = false;             // the default machine booting Setupra
  bool headless = false;
  std::filesystem::path input;  // key script; empty: the machine's, if any
  std::filesystem::path image;  // empty: the machine's boot choice
  std::vector<std::string> arguments;
};

// argv without the program name. Options come first; the first other word is the
// image and every word after it an argument ("--" ends the options).
bool ParseLaunchArguments(const std::vector<std::string> &args, LaunchRequest *request, std::string *error);

// The --help text.
const char *LaunchUsage();

// Exit statuses of efihost.
constexpr int kExitLauncherFailure = 125;  // bad usage or machine, or nothing to boot
constexpr int kExitResetBase = 100;        // + the reset kind: cold 100 ... platform-specific 103
constexpr int kExitWaitingForKeys = 124;   // headless: the key script ran out, the image kept waiting

// 0 for EFI_SUCCESS; a reset: 100 + its kind; any other status its low byte (the code
// without the error bit, EFI_ABORTED 21), or 255 when that byte is 0.
int ExitStatusFor(EFI_STATUS status, const ResetRequest *reset);

// The image's command line: its name, then the arguments, blank-separated; an argument
// holding a blank (or empty) is put in double quotes, and a double quote in it becomes ^".
// False when an argument is not UTF-8 text UCS-2 can hold.
bool BuildLoadOptions(const std::u16string &image_name, const std::vector<std::string> &arguments,
                      std::u16string *options);

}  // namespace host
