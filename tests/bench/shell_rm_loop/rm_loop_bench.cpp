// A script loop whose every pass writes a file and deletes it with rm, in the Shell on the
// hosted platform and in dash:
//   RmLoop1000     1,000 passes
//   RmLoop100000   100,000 passes (ours only, one run)
// items_per_second of ours is its passes per second; a loop whose passes cost the same
// however many came before shows the same rate in both. (dash runs in a child process,
// whose CPU time is not counted, so it has none.) RatioReporter prints ours/peer of the
// wall-clock times where both ran.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/test_machine.h"
#include "ratio_reporter.h"

extern char **environ;

namespace {

std::string OurScript(int passes) {
  return "@echo -off\r\n"
         "for %a run (1 " + std::to_string(passes) + ")\r\n"
         "  echo %a > fs0:\\f.txt\r\n"
         "  rm -q fs0:\\f.txt\r\n"
         "endfor\r\n"
         "echo loop done %a\r\n";
}

std::string PeerScript(int passes, const std::string &file) {
  return "i=1\n"
         "while [ $i -le " + std::to_string(passes) + " ]; do\n"
         "  echo $i > " + file + "\n"
         "  rm -f " + file + "\n"
         "  i=$((i + 1))\n"
         "done\n";
}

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

void Ours(benchmark::State &state, int passes) {
  // The loop shows nothing while it runs: no end to the boot for being quiet.
  host::TestMachineOptions options;
  options.idle_limit_ms = 0;
  host::TestMachine machine(options);
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  machine.WriteFile(0, "loop.nsh", OurScript(passes));
  for (auto _ : state) {
    host::BootOutcome outcome =
        machine.Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion", "-exit", "fs0:\\loop.nsh"});
    if (outcome.status != EFI_SUCCESS) return state.SkipWithError("the shell did not run the script");
  }
  if (machine.Transcript().find("loop done") == std::string::npos || machine.ReadFile(0, "f.txt"))
    return state.SkipWithError("the script did not finish its loop");
  state.SetItemsProcessed(state.iterations() * passes);
}

void Peer(benchmark::State &state, int passes) {
  const std::string base = "/tmp/bench-rm-loop-" + std::to_string(getpid());
  const std::string script = base + ".sh";
  std::ofstream(script) << PeerScript(passes, base + ".txt");
  for (auto _ : state) {
    if (!RunDash(script)) {
      state.SkipWithError("dash did not run the loop to its end");
      break;
    }
  }
  std::remove(script.c_str());
}

BENCHMARK_CAPTURE(Ours, 1000, 1000)->Name("RmLoop1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Peer, 1000, 1000)->Name("RmLoop1000/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, 100000, 100000)->Name("RmLoop100000/ours")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) { return RunWithRatios(argc, argv); }
