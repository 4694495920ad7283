/*
 * Turns the command line into a LaunchRequest, and a boot's arguments and result into load options
 * and an exit status. The functions share no state: main calls the parser first and ExitStatusFor
 * last, while Machine::Boot calls BuildLoadOptions in between.
 */
#include "host/launch.h"

#include "host/ucs2_text.h"

namespace host {

bool ParseLaunchArguments(const std::vector<std::string> &args, LaunchRequest *request, std::string *error) {
  *request = LaunchRequest{};
  // Shared with the lambda below, which moves it on when an option takes a value.
  size_t i = 0;
  // Takes the word after the option. With "--machine m app", i goes from 0 to 1 here and the
  // loop's own step brings it to 2, so "m" is not read as the image.
  auto value = [&](const std::string &option, std::filesystem::path *out) {
    // An empty word is refused because an empty path in the request means the option was not
    // given.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      *error = option + " needs a file name";
      return false;
    }
    *out = args[++i];
    return true;
  };
  for (; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Needed for an image whose name starts with a dash. The index steps past the marker, since
    // break skips the loop's own increment.
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help" || arg == "-h") {
      request->help = true;
    } else if (arg == "--setup") {
      request->setup = true;
    } else if (arg == "--headless") {
      request->headless = true;
    } else if (arg == "--machine") {
      if (!value(arg, &request->machine)) return false;
    } else if (arg == "--input") {
      if (!value(arg, &request->input)) return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg + " (efihost --help lists them)";
      return false;
    } else {
      // The first word that is no option ends the parsing; a lone "-" counts as such a word.
      break;
    }
  }
  // "--headless app.so -x" gives the image app.so and the argument "-x", which is not checked as
  // an option. With no word left, image stays empty and the machine's boot choice applies.
  if (i < args.size()) {
    request->image = args[i];
    request->arguments.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  }
  // The combinations are checked after the loop, so the order in which the options were written
  // does not matter.
  if (request->setup && !request->machine.empty()) {
    *error = "--setup boots the default machine's setup; it takes no --machine";
    return false;
  }
  if (!request->input.empty() && !request->headless) {
    *error = "--input types keys only on the headless console (add --headless)";
    return false;
  }
  return true;
}

// One string literal, so the pointer stays good for the whole run. The text repeats values kept
// elsewhere: the exit statuses of launch.h and the 3 seconds of MachineOptions::idle_limit_ms.
// Change them together.
const char *LaunchUsage() {
  return R"(Usage: efihost [--machine FILE | --setup] [--headless [--input FILE]] [IMAGE [ARGUMENTS...]]

Boots a hosted UEFI machine and runs one image in it.

  --machine FILE  the machine description (host/machine/README.md gives the format);
                  without it, the default machine in the build tree: volumes
                  machine/fs0 and machine/fs1, machine/disk.img and machine/machine.vars,
                  booting the shell, or the smoke test image until the shell is built
  --setup         the default machine with the form browser and Config Routing
                  drivers, booting Setupra (machine/setup.machine)
  --headless      no terminal: everything the console shows is written to standard
                  output as plain text, in the order it was shown, and keys come from
                  the key script
  --input FILE    the key script for --headless (else the machine's "keys" file),
                  in the notation below
  IMAGE           boot this image (a hosted .so) instead of the machine's boot choice;
                  ARGUMENTS follow the image name in its load options, as a shell's
                  command line would: "IMAGE ARGUMENT..."
  --help          this text

Key scripts (--input FILE):
  tools/run-firmware --keys takes the same notation; host/console/key-scripts.md
  describes it whole.
  Each line is typed, then Enter; {noenter} last in a line leaves the Enter out. In a
  line, special keys are in braces (names case-insensitive): {esc} {enter} {tab} {bs}
  {up} {down} {left} {right} {home} {end} {ins} {del} {pgup} {pgdn} {f1}..{f12}
  {ctrl-a}..{ctrl-z} (Ctrl-C is {ctrl-c}); {{ is a literal "{". Steps: {pause N} waits N
  milliseconds of the machine's clock; {wait "text"} waits until the console shows text
  (\" and \\ inside stand for " and \). Keys are typed one at a time, each once the
  image has read the one before.
  The shell's start-up countdown ("Press ESC in 5 seconds...") takes the first key
  typed: start the shell with -nostartup in scripts, or begin with {esc}{noenter}.
  Example, running two commands and switching the machine off:
      {esc}{noenter}
      echo hello
      {wait "hello"}{pause 100}ls fs0:\
      reset -s

Exit status:
  0        the image returned EFI_SUCCESS
  1-99     the image's status otherwise: its low byte, the UEFI code without the error
           bit (EFI_NOT_FOUND 14, EFI_ABORTED 21); warnings give their number (1-7);
           a status whose low byte is 0 gives 255
  100-103  the image reset the machine: 100 cold, 101 warm, 102 shutdown,
           103 platform-specific
  124      headless: the key script was used up and then the console showed nothing
           new for 3 seconds of the machine's clock, stalls left out (the image was
           waiting or polling for keys)
  125      efihost could not start: bad options, a malformed machine description,
           a volume, disk, driver or image that cannot be used, or nothing to boot
)";
}

// A reset wins over the status, whatever the status is. Without one, EFI_NOT_FOUND, the error bit
// plus 14, is masked to 14. The 255 keeps a status that is not success from ending as exit status
// 0.
int ExitStatusFor(EFI_STATUS status, const ResetRequest *reset) {
  if (reset != nullptr) return kExitResetBase + static_cast<int>(reset->type);
  if (status == EFI_SUCCESS) return 0;
  int low = static_cast<int>(status & 0xFF);
  return low == 0 ? 255 : low;
}

// The name \app.so with the arguments "a b", an empty one and x"y gives: \app.so "a b" "" x^"y.
// The image name goes in as it is, without quotes or escapes. On false, *options holds the part
// built so far and should not be used.
bool BuildLoadOptions(const std::u16string &image_name, const std::vector<std::string> &arguments,
                      std::u16string *options) {
  *options = image_name;
  for (const std::string &argument : arguments) {
    std::u16string text;
    if (!Utf8ToUcs2(argument, &text)) return false;
    // An empty argument has to be quoted, or nothing but a second blank would show that it was
    // there.
    bool quote = text.empty() || text.find_first_of(u" \t") != std::u16string::npos;
    options->push_back(u' ');
    if (quote) options->push_back(u'"');
    for (char16_t c : text) {
      if (c == u'"') options->push_back(u'^');
      options->push_back(c);
    }
    if (quote) options->push_back(u'"');
  }
  return true;
}

}  // namespace host
