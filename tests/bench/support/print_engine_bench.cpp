// The print engine against the C library's snprintf on the same formats.
#include <cstdio>

#include "ratio_reporter.h"
#include "support/print.h"

namespace {

// The format reaches both sides through a variable, so the compiler cannot turn the
// C library call into a copy of a constant.
template <typename... A>
void Ours(benchmark::State &state, const char *format, A... args) {
  char buffer[256];
  const char *volatile f = format;
  for (auto _ : state) {
    FormatAsciiBuffer(buffer, sizeof buffer, f, args...);
    benchmark::DoNotOptimize(buffer);
  }
}

#pragma clang diagnostic ignored "-Wformat-security"
#pragma clang diagnostic ignored "-Wformat-nonliteral"
template <typename... A>
void Peer(benchmark::State &state, const char *format, A... args) {
  char buffer[256];
  const char *volatile f = format;
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, f, args...);
    benchmark::DoNotOptimize(buffer);
  }
}

// One case: the same text from both sides, each in its own spelling of the format.
template <typename... A>
void Case(const char *name, const char *ours, const char *peer, A... args) {
  benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(),
                               [=](benchmark::State &s) { Ours(s, ours, args...); });
  benchmark::RegisterBenchmark((std::string(name) + "/peer").c_str(),
                               [=](benchmark::State &s) { Peer(s, peer, args...); });
}

void RegisterCases() {
  Case("decimal", "%d", "%d", -123456);
  Case("hex_padded", "%08x", "%08X", 0xBEEF);
  Case("long_unsigned", "%lu", "%llu", 18446744073709551615ULL);
  Case("string_width", "%-12a|%5d", "%-12s|%5d", "firmware", 42);
  Case("line", "Map %a: %a %d blocks of %d bytes", "Map %s: %s %d blocks of %d bytes", "FS0",
       "PciRoot(0x0)/Pci(0x1,0x0)", 204800, 512);
  Case("plain_text", "The quick brown fox jumps over the lazy dog", "The quick brown fox jumps over the lazy dog");
}

}  // namespace

int main(int argc, char **argv) {
  RegisterCases();
  return RunWithRatios(argc, argv);
}
