// The Shell on the hosted platform against dash, the shell of this machine:
//   StartUp     start-up to the end of the banner and tear-down ("-noconsolein": no
//               prompt), against dash starting and running ":".
//   EchoLines   lines typed at the prompt, each an echo of two variables, against dash
//               reading the same lines from a file. items_per_second of ours is its lines
//               per second (dash runs in a child process, whose CPU time is not counted).
// Each side runs its whole task per iteration; RatioReporter prints ours/peer of the
// wall-clock times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "efi_test/shell_guids.h"
#include "host/test_machine.h"
#include "ratio_reporter.h"

extern char **environ;

namespace {

using efi_test::kShellVariableGuid;
constexpr int kLines = 200;

// Runs dash with Arguments, its input from InputFile (or /dev/null), its output discarded.
bool RunDash(const std::vector<std::string> &arguments, const std::string &input_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.empty() ? "/dev/null" : input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv{const_cast<char *>("dash")};
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, "/bin/dash", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

host::TestMachineOptions MachineOptions() {
  host::TestMachineOptions options;
  options.idle_limit_ms = 1;  // a run at the prompt ends as soon as its keys are used up
  return options;
}

void SetVariable(host::TestMachine &machine, const std::u16string &name, const std::u16string &value) {
  std::vector<uint8_t> data;
  for (char16_t c : value) {
    data.push_back(static_cast<uint8_t>(c));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  machine.SetVariable(name, kShellVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, data);
}

void StartUpOurs(benchmark::State &state) {
  host::TestMachine machine(MachineOptions());
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  for (auto _ : state) {
    host::BootOutcome outcome = machine.Boot(SHELL_IMAGE, {"-nostartup", "-noconsolein"});
    if (outcome.status != EFI_SUCCESS) return state.SkipWithError("the shell did not start");
  }
}
BENCHMARK(StartUpOurs)->Name("StartUp/ours")->Unit(benchmark::kMillisecond);

void StartUpPeer(benchmark::State &state) {
  for (auto _ : state) {
    if (!RunDash({"-c", ":"}, "")) return state.SkipWithError("dash did not run");
  }
}
BENCHMARK(StartUpPeer)->Name("StartUp/peer")->Unit(benchmark::kMillisecond);

void EchoLinesOurs(benchmark::State &state) {
  host::TestMachine machine(MachineOptions());
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  SetVariable(machine, u"first", u"hello");
  SetVariable(machine, u"second", u"world");
  std::string keys;
  for (int i = 0; i < kLines; ++i) keys += "echo %first% and %second%\n";
  for (auto _ : state) {
    machine.TypeKeys(keys);
    host::BootOutcome outcome = machine.Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion"});
    if (!outcome.ended_waiting_for_keys) return state.SkipWithError("the shell did not reach its prompt");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(EchoLinesOurs)->Name("EchoLines/ours")->Unit(benchmark::kMillisecond);

void EchoLinesPeer(benchmark::State &state) {
  std::string file = "/tmp/bench-shell-lines-" + std::to_string(getpid());
  {
    std::ofstream out(file);
    out << "first=hello\nsecond=world\n";
    for (int i = 0; i < kLines; ++i) out << "echo $first and $second\n";
  }
  for (auto _ : state) {
    if (!RunDash({}, file)) {
      state.SkipWithError("dash did not run");
      break;
    }
  }
  std::remove(file.c_str());
}
BENCHMARK(EchoLinesPeer)->Name("EchoLines/peer")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return RunWithRatios(argc, argv); }
