// efihost: boots a hosted machine on the terminal or headless (efihost --help).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "default_machine.h"
#include "host/launch.h"
#include "host/machine.h"

namespace {

// Returns the exit status as well as printing, so main can leave with a single return statement.
int Fail(const std::string &message) {
  std::fprintf(stderr, "efihost: %s\n", message.c_str());
  return host::kExitLauncherFailure;
}

const char *ResetKind(EFI_RESET_TYPE type) {
  switch (type) {
    case EfiResetCold: return "cold";
    case EfiResetWarm: return "warm";
    case EfiResetShutdown: return "shutdown";
    default: return "platform-specific";
  }
}

}  // namespace

// Runs in a fixed order: parse, load the description, prepare the default machine, assemble, boot,
// tear down, then report. Problems up to the start of the image go through Fail; later ones are
// told from the outcome.
int main(int argc, char **argv) {
  host::LaunchRequest request;
  std::string error;
  if (!host::ParseLaunchArguments(std::vector<std::string>(argv + 1, argv + argc), &request, &error))
    return Fail(error);
  // Answered before a machine description is read, so the help works even where no machine can be
  // loaded.
  if (request.help) {
    std::fputs(host::LaunchUsage(), stdout);
    return 0;
  }

  // Also true with --setup, which the parser refuses together with --machine, so the setup
  // machine's folders and disks are prepared too.
  bool default_machine = request.machine.empty();
  std::filesystem::path machine_file = request.setup       ? std::filesystem::path(EFIHOST_SETUP_MACHINE)
                                       : default_machine ? std::filesystem::path(EFIHOST_DEFAULT_MACHINE)
                                                         : request.machine;
  host::MachineDescription description;
  if (!host::LoadMachineDescription(machine_file, &description, &error)) return Fail(error);
  // Must come before Assemble, which opens the folders and disks. A machine given by --machine is
  // not prepared: its files have to exist.
  if (default_machine && !host::PrepareDefaultMachine(description, &error)) return Fail(error);

  host::MachineOptions options;
  options.console = request.headless ? host::ConsoleBackend::kHeadless : host::ConsoleBackend::kTerminal;
  // Each line is flushed at once to a terminal or a pipe, whose reader may be watching;
  // into a file the output is buffered like any other program's.
  struct stat out_status {};
  // If fstat fails, the output counts as not a file and is flushed after each piece.
  const bool to_file = fstat(fileno(stdout), &out_status) == 0 && S_ISREG(out_status.st_mode);
  options.transcript_sink = [to_file](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!to_file) std::fflush(stdout);
  };
  // An empty file still sets key_script, to an empty string, and so replaces the description's own
  // script.
  if (!request.input.empty()) {
    std::ifstream in(request.input, std::ios::binary);
    if (!in) return Fail(request.input.string() + ": " + std::strerror(errno));
    std::stringstream script;
    script << in.rdbuf();
    options.key_script = script.str();
  }

  std::unique_ptr<host::Machine> machine = host::Machine::Assemble(description, options, &error);
  if (!machine) return Fail(error);
  host::BootOutcome outcome;
  // An image on the command line brings its own arguments; those of the description's boot choice
  // are then not used.
  bool started = request.image.empty() ? machine->BootDescribed(&outcome, &error)
                                       : machine->Boot(request.image, request.arguments, &outcome, &error);
  if (!started) return Fail(error);
  // Copied out now, because the console is gone after the reset below.
  std::string script_error = request.headless ? machine->console().ScriptError() : "";
  machine.reset();  // restores the terminal and finishes the transcript

  // Only a message: the exit status still follows from the outcome.
  if (!script_error.empty()) std::fprintf(stderr, "efihost: key script: %s\n", script_error.c_str());
  if (outcome.ended_waiting_for_keys) {
    std::fprintf(stderr, "efihost: the key script is used up and the image is still waiting\n");
    return host::kExitWaitingForKeys;
  }
  // A warm reset, for example, prints "warm" and exits with 100 + 1 = 101.
  if (outcome.reset) {
    std::fprintf(stderr, "efihost: %s reset (%s)\n", ResetKind(outcome.reset->type),
                 host::StatusText(outcome.reset->status).c_str());
    return host::ExitStatusFor(outcome.status, &*outcome.reset);
  }
  if (outcome.status != EFI_SUCCESS)
    std::fprintf(stderr, "efihost: the image returned %s\n", host::StatusText(outcome.status).c_str());
  return host::ExitStatusFor(outcome.status, nullptr);
}
