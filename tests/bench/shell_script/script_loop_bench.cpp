// A script of the Shell on the hosted platform against dash, the shell of this machine:
//   SetIfLoop   10,000 passes of a loop whose body sets a variable and tests it with if
//               (a for ... run range in ours, a while loop in dash), each side reading its
//               script from a file and exiting after it. items_per_second of ours is its
//               passes per second (dash runs in a child process, whose CPU time is not
//               counted, so it has none).
//   NestedIfN   N if blocks nested one inside the other, all true, the innermost echoing
//               (500 and 2,000 levels): the cost per level stays the same when N grows
//               fourfold, as dash's does.
// Each side runs the whole script per iteration; RatioReporter prints ours/peer of the
// wall-clock times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "host/test_machine.h"
#include "ratio_reporter.h"

extern char **environ;

namespace {

constexpr int kPasses = 10000;

const std::string kPassText = std::to_string(kPasses);
const std::string kOurScript =
    "@echo -off\r\n"
    "for %a run (1 " + kPassText + ")\r\n"
    "  set -v last %a\r\n"
    "  if %last% == 5000 then\r\n"
    "    set -v middle %a\r\n"
    "  endif\r\n"
    "endfor\r\n"
    "echo loop done %last% %middle%\r\n";
const std::string kPeerScript =
    "i=1\n"
    "while [ $i -le " + kPassText + " ]; do\n"
    "  last=$i\n"
    "  if [ \"$last\" = 5000 ]; then\n"
    "    middle=$i\n"
    "  fi\n"
    "  i=$((i + 1))\n"
    "done\n"
    "[ \"$last $middle\" = \"" + kPassText + " 5000\" ]\n";
// What ours prints once the loop has run every pass.
const std::string kOurEnd = "loop done " + kPassText + " 5000";

// Runs dash on Script, its output discarded; true when it ran and its last test held.
bool RunDash(const std::string &script) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char *argv[] = {const_cast<char *>("dash"), const_cast<char *>(script.c_str()), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, "/bin/dash", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetIfLoopOurs(benchmark::State &state) {
  host::TestMachine machine;
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  machine.WriteFile(0, "loop.nsh", kOurScript);
  for (auto _ : state) {
    host::BootOutcome outcome =
        machine.Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion", "-exit", "fs0:\\loop.nsh"});
    if (outcome.status != EFI_SUCCESS) return state.SkipWithError("the shell did not run the script");
  }
  if (machine.Transcript().find(kOurEnd) == std::string::npos)
    return state.SkipWithError("the script did not finish its loop");
  state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(SetIfLoopOurs)->Name("SetIfLoop/ours")->Unit(benchmark::kMillisecond);

void SetIfLoopPeer(benchmark::State &state) {
  std::string file = "/tmp/bench-shell-script-" + std::to_string(getpid()) + ".sh";
  std::ofstream(file) << kPeerScript;
  for (auto _ : state) {
    if (!RunDash(file)) {
      state.SkipWithError("dash did not run the loop to its end");
      break;
    }
  }
  std::remove(file.c_str());
}
BENCHMARK(SetIfLoopPeer)->Name("SetIfLoop/peer")->Unit(benchmark::kMillisecond);

// N nested if blocks in our script language and in dash's.
std::string NestedIfScript(int Levels, bool Ours) {
  std::string script = Ours ? "@echo -off\r\n" : "";
  for (int level = 0; level < Levels; ++level) script += Ours ? "if 1 == 1 then\r\n" : "if [ 1 = 1 ]; then\n";
  script += Ours ? "echo innermost\r\n" : ":\n";
  for (int level = 0; level < Levels; ++level) script += Ours ? "endif\r\n" : "fi\n";
  return script;
}

template <int Levels>
void NestedIfOurs(benchmark::State &state) {
  const int levels = Levels;
  host::TestMachine machine;
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  machine.WriteFile(0, "nested.nsh", NestedIfScript(levels, true));
  for (auto _ : state) {
    host::BootOutcome outcome =
        machine.Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion", "-exit", "fs0:\\nested.nsh"});
    if (outcome.status != EFI_SUCCESS) return state.SkipWithError("the shell did not run the script");
  }
  if (machine.Transcript().find("innermost") == std::string::npos)
    return state.SkipWithError("the script did not reach its innermost block");
  state.SetItemsProcessed(state.iterations() * levels);
}
BENCHMARK(NestedIfOurs<500>)->Name("NestedIf500/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(NestedIfOurs<2000>)->Name("NestedIf2000/ours")->Unit(benchmark::kMillisecond);

template <int Levels>
void NestedIfPeer(benchmark::State &state) {
  std::string file = "/tmp/bench-shell-nested-" + std::to_string(getpid()) + ".sh";
  std::ofstream(file) << NestedIfScript(Levels, false);
  for (auto _ : state) {
    if (!RunDash(file)) {
      state.SkipWithError("dash did not run the script");
      break;
    }
  }
  std::remove(file.c_str());
}
BENCHMARK(NestedIfPeer<500>)->Name("NestedIf500/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(NestedIfPeer<2000>)->Name("NestedIf2000/peer")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return RunWithRatios(argc, argv); }
