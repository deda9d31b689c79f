// capture.h -- the benchmarks' console reporter that also keeps each run's time per
// iteration, so a benchmark can print its ratios against a peer or a floor at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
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

// One case measured against its floor: prints "ratio <label> <time / floor time>".
struct RatioPair {
    const char *label, *bench, *floor;
};
template <std::size_t N>
inline void PrintRatios(const Capture &rep, const RatioPair (&pairs)[N]) {
    for (const RatioPair &p : pairs) {
        auto b = rep.ns.find(p.bench), f = rep.ns.find(p.floor);
        if (b != rep.ns.end() && f != rep.ns.end() && f->second > 0)
            std::printf("ratio %s %.3f\n", p.label, b->second / f->second);
    }
}

}  // namespace benchsupport
