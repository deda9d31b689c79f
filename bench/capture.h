// capture.h -- the benchmarks' console reporter that also keeps each run's time per
// iteration, so a benchmark can print its ratios against a peer or a floor at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class Capture : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;  // benchmark name -> adjusted real time per iteration
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace benchsupport
