// Pairs each benchmark of ours ("vos/<case>") with its peers ("<peer>/<case>", usually
// "peer") and prints the time ratio of every pair, with the goal, after the usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace trelvio::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.benchmark_name();
      // With repetitions the medians count; single runs count as they are.
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        name.resize(name.size() - std::string("_median").size());
      } else if (run.repetitions > 1) {
        continue;
      }
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const double perIteration = run.GetAdjustedRealTime();
      Pair& pair = pairs_[name.substr(slash + 1)];
      const std::string side = name.substr(0, slash);
      (side == "vos" ? pair.ours : pair.peers[side]) = perIteration;
    }
  }

  void printRatios(double goal) const {
    std::printf("\nratio ours / peer (goal at most %.1f x):\n", goal);
    for (const auto& [name, pair] : pairs_) {
      for (const auto& [peerName, peer] : pair.peers) {
        if (pair.ours <= 0 || peer <= 0) continue;
        const double ratio = pair.ours / peer;
        const std::string label = peerName == "peer" ? name : name + " vs " + peerName;
        std::printf("  %-44s %5.2f x %s\n", label.c_str(), ratio, ratio <= goal ? "" : "(above goal)");
      }
    }
  }

 private:
  struct Pair {
    double ours = 0;
    std::map<std::string, double> peers;
  };
  std::map<std::string, Pair> pairs_;
};

inline int runWithRatios(int argc, char** argv, double goal) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(goal);
  benchmark::Shutdown();
  return 0;
}

}  // namespace trelvio::bench
