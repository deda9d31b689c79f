// expr_bench.cpp -- the expression engine's cost per plot sample: Expr_Comp compiling and
// evaluating its text for every value of x, beside muParser re-parsing for every value and
// the same formula written in C++.  Ends with the ratios of the three.
#include <benchmark/benchmark.h>

#include "bench/capture.h"
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/main.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/vr.h"
#include "pc/machine.h"
#include "sys/mem.h"

using namespace grapher;

namespace {

// Times three ways of getting the same 320 values of a formula: Expr_Comp on its text, muParser on
// that text, and a compiled lambda. main starts the engine, registers x_entry as "x" and fills xs
// before anything is timed; each iteration then sweeps xs once, so a reported time covers 320
// samples. Capture keeps the times by benchmark name, and main builds the same names again to look
// them up.
enum { SAMPLES = 320 };  // one per column of the 320-pixel mode

grapher::FVEntry x_entry = {nullptr, 0, 0, 0.0f, 0};
float xs[SAMPLES];

struct Formula {
    const char *text;
    double (*plain)(double);
};

// Each text must be valid in both parsers, and plain must compute the same formula, or the ratios
// compare different work.
const Formula kFormulas[] = {
    {"2+3*x", [](double x) { return 2 + 3 * x; }},
    {"sin(x)*x", [](double x) { return std::sin(x) * x; }},
    {"25-x^2", [](double x) { return 25 - std::pow(x, 2); }},
    {"sin(hypot(x,1))", [](double x) { return std::sin(std::hypot(x, 1)); }},
    {"(1+2)*(3+4)-x/2+cos(x)^2*abs(x-1)",
     [](double x) { return (1 + 2) * (3 + 4) - x / 2 + std::pow(std::cos(x), 2) * std::fabs(x - 1); }},
};

// DefineFun needs one plain function, which the overloaded std::hypot is not.
double MuHypot(double a, double b) { return std::hypot(a, b); }

void BM_ExprComp(benchmark::State &st, const char *text) {
    for (auto _ : st) {
        for (int i = 0; i < SAMPLES; ++i) {
            // The engine reads x through this registered entry, so storing here moves the next
            // evaluation to the new sample.
            x_entry.value = xs[i];
            float v = Expr_Comp(text);
            benchmark::DoNotOptimize(v);
        }
    }
    st.SetItemsProcessed(st.iterations() * SAMPLES);
}

void BM_MuParser(benchmark::State &st, const char *text) {
    mu::Parser p;
    double x = 0;
    p.DefineVar("x", &x);
    p.DefineFun("hypot", MuHypot);
    for (auto _ : st) {
        for (int i = 0; i < SAMPLES; ++i) {
            x = xs[i];
            p.SetExpr(text);  // forces a fresh parse at the next Eval
            double v = p.Eval();
            benchmark::DoNotOptimize(v);
        }
    }
    st.SetItemsProcessed(st.iterations() * SAMPLES);
}

void BM_Plain(benchmark::State &st, double (*f)(double)) {
    for (auto _ : st) {
        for (int i = 0; i < SAMPLES; ++i) {
            double x = xs[i];
            // Hides the value from the optimiser, so f(x) is computed for every sample.
            benchmark::DoNotOptimize(x);
            double v = f(x);
            benchmark::DoNotOptimize(v);
        }
    }
    st.SetItemsProcessed(st.iterations() * SAMPLES);
}

using benchsupport::Capture;

}  // namespace

int main(int argc, char **argv) {
    vpc::Reset();
    // The chain stops at the first failure, so the name tables and the registry are set up only
    // once the heaps exist.
    if (Main_InitMemory() != 1 || InitExpr() != 1 || InitVR() != 1) {
        std::fprintf(stderr, "expr_bench: the engine did not start\n");
        return 1;
    }
    Expr_AddFV("x", &x_entry);
    // Steps of 20 / 320 = 0.0625 from -10 up to 9.9375; i = 160 gives exactly 0.
    for (int i = 0; i < SAMPLES; ++i) xs[i] = -10.0f + 20.0f * i / SAMPLES;

    for (const Formula &f : kFormulas) {
        std::string t = f.text;
        benchmark::RegisterBenchmark(("Expr_Comp/" + t).c_str(), BM_ExprComp, f.text)->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("muParser/" + t).c_str(), BM_MuParser, f.text)->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("plain/" + t).c_str(), BM_Plain, f.plain)->Unit(benchmark::kNanosecond);
    }
    benchmark::Initialize(&argc, argv);
    Capture rep;
    benchmark::RunSpecifiedBenchmarks(&rep);

    std::printf("\n");
    for (const Formula &f : kFormulas) {
        std::string t = f.text;
        // A name that was filtered out or failed is absent from the map, so [] yields 0 and the
        // tests below skip its ratio.
        double e = rep.ns["Expr_Comp/" + t], m = rep.ns["muParser/" + t], p = rep.ns["plain/" + t];
        if (e > 0 && m > 0) std::printf("ratio %s %.4f\n", f.text, e / m);
        if (e > 0 && p > 0) std::printf("floor %s %.1f\n", f.text, e / p);
    }
    for (const Formula &f : kFormulas) {
        std::string t = f.text;
        double e = rep.ns["Expr_Comp/" + t], m = rep.ns["muParser/" + t], p = rep.ns["plain/" + t];
        // A sweep of 32000 ns prints as 100.0 ns per sample.
        std::printf("per sample %-36s Expr_Comp %8.1f ns  muParser %8.1f ns  plain %6.2f ns\n", f.text,
                    e / SAMPLES, m / SAMPLES, p / SAMPLES);
    }
    benchmark::Shutdown();
    return 0;
}
