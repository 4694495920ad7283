// edit on a 10 MiB text file (64-character lines ending in CR LF) in the Shell on the
// hosted platform: open it, go to its last line, save it, leave; side by side with cp of
// the same file on the same volume, which is as fast as a save that writes the file whole
// can be:
//   Edit10MiB/ours   edit: read, split into lines, go to the last line, write it back
//   Edit10MiB/peer   cp big.txt copy.txt in the same shell on the same volume
// Both boot the shell once per iteration. RatioReporter prints ours/peer of the
// wall-clock times.
#include <benchmark/benchmark.h>

#include <string>

#include "host/test_machine.h"
#include "ratio_reporter.h"

namespace {

constexpr size_t kLineLength = 62;  // with CR LF, 64 bytes a line
constexpr size_t kLines = 10 * 1024 * 1024 / (kLineLength + 2);

std::string BigFile() {
  std::string text;
  text.reserve(kLines * (kLineLength + 2));
  for (size_t i = 0; i < kLines; ++i) {
    std::string line = std::to_string(i) + " ";
    while (line.size() < kLineLength) line.push_back(static_cast<char>('a' + (line.size() + i) % 26));
    text += line + "\r\n";
  }
  return text;
}

const std::vector<std::string> kArguments = {"-nostartup", "-nomap", "-noversion"};

// Check: what the run must have left (the saved file, or its copy).
void Run(benchmark::State &state, const std::string &keys, const char *check) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 0;
  host::TestMachine machine(options);
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  const std::string big = BigFile();
  machine.WriteFile(0, "big.txt", big);
  for (auto _ : state) {
    if (!machine.TypeKeys(keys)) return state.SkipWithError(machine.error().c_str());
    host::BootOutcome outcome = machine.Boot(SHELL_IMAGE, kArguments);
    if (outcome.status != EFI_SUCCESS) return state.SkipWithError("the shell did not end well");
  }
  if (machine.ReadFile(0, check) != big) return state.SkipWithError("the command did not finish");
  if (machine.ReadFile(0, "big.txt") != big) return state.SkipWithError("the file changed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.size()));
}

void Ours(benchmark::State &state) {
  // The file ends with a line end, so its last line is the empty one after it.
  const std::string keys = "fs0:\nedit big.txt\n{wait \"Lines Read\"}{ctrl-g}" + std::to_string(kLines + 1) +
                           "\n{ctrl-s}\n{wait \"Lines Wrote\"}{ctrl-q}{noenter}\n{wait \"FS0:\\\\> \"}exit\n";
  Run(state, keys, "big.txt");
}

void Peer(benchmark::State &state) {
  // -q: the copy of the iteration before is replaced without a question.
  Run(state, "fs0:\ncp -q big.txt copy.txt\nexit\n", "copy.txt");
}

BENCHMARK(Ours)->Name("Edit10MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer)->Name("Edit10MiB/peer")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return RunWithRatios(argc, argv); }
