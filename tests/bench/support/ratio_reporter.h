// Prints each benchmark as usual, then, for every pair named "<case>/ours" and
// "<case>/peer", the ratio of our time to the peer's from the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      std::string name = run.benchmark_name();
      size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      times_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %12s\n", "case", "ours/peer");
    for (const auto &[name, sides] : times_) {
      auto ours = sides.find("ours");
      auto peer = sides.find("peer");
      if (ours != sides.end() && peer != sides.end() && peer->second > 0)
        std::printf("%-40s %12.2f\n", name.c_str(), ours->second / peer->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

inline int RunWithRatios(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
