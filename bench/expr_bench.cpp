// expr_bench.cpp -- the expression engine's cost per plot sample: Expr_Comp compiling and
// evaluating its text for every value of x, beside muParser re-parsing for every value and
// the same formula written in C++.  The five plot lines, nests of calls, a text of the
// longest length, and the five again "cold", where every sample's text differs so that
// nothing an engine keeps between texts can help.  Ends with the ratios of the three.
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

// The engine's pi, the 32-bit float nearest to it.
const double kPi = static_cast<double>(3.14159265358979323846f);

double Nest(double x, int depth) {  // sin(cos(sin(...(x)...))), sin outermost
    for (int i = depth - 1; i >= 0; --i) x = (i % 2) ? std::cos(x) : std::sin(x);
    return x;
}
std::string NestText(int depth) {
    std::string t = "x";
    for (int i = depth - 1; i >= 0; --i) t = ((i % 2) ? "cos(" : "sin(") + t + ")";
    return t;
}

// 256 characters, the longest text the engine takes, of functions both engines know.
const char kLong[] =
    "sin(x)*cos(x/3)+sqrt(abs(x)+1)*0.75-hypot(x,3)/5+(x^2-2*x+3)/(x^2+4)+abs(cos(2*x))*sin(x)^2"
    "-log10(abs(x)+2)*3+pi*cos(x/pi)-0.125*x^3/(2+abs(x)^3)+sin(3*x-pi/4)*cos(x+1)-sqrt(x*x+2)/4"
    "+asin(sin(x)/3)*acos(cos(x)/4)+x/(2.5+x^2)*hypot(1,x)-log2(x*x+1)/7.25+x/9";
static_assert(sizeof kLong - 1 == 256, "the long text is 256 characters");

double LongPlain(double x) {
    using std::abs, std::acos, std::asin, std::cos, std::hypot, std::log10, std::log2, std::pow,
        std::sin, std::sqrt;
    return sin(x) * cos(x / 3) + sqrt(abs(x) + 1) * 0.75 - hypot(x, 3) / 5 +
           (pow(x, 2) - 2 * x + 3) / (pow(x, 2) + 4) + abs(cos(2 * x)) * pow(sin(x), 2) -
           log10(abs(x) + 2) * 3 + kPi * cos(x / kPi) - 0.125 * pow(x, 3) / (2 + pow(abs(x), 3)) +
           sin(3 * x - kPi / 4) * cos(x + 1) - sqrt(x * x + 2) / 4 +
           asin(sin(x) / 3) * acos(cos(x) / 4) + x / (2.5 + pow(x, 2)) * hypot(1, x) -
           log2(x * x + 1) / 7.25 + x / 9;
}

struct Formula {
    std::string label, text;
    double (*plain)(double);
    std::vector<std::string> cold;  // one text a sample, when cold
    const char *At(int i) const { return cold.empty() ? text.c_str() : cold[i].c_str(); }
};

std::vector<Formula> &Formulas() {
    static std::vector<Formula> all;
    return all;
}

void MakeFormulas() {
    std::vector<Formula> &f = Formulas();
    f.push_back({"2+3*x", "2+3*x", [](double x) { return 2 + 3 * x; }, {}});
    f.push_back({"sin(x)*x", "sin(x)*x", [](double x) { return std::sin(x) * x; }, {}});
    f.push_back({"25-x^2", "25-x^2", [](double x) { return 25 - std::pow(x, 2); }, {}});
    f.push_back({"sin(hypot(x,1))",
                 "sin(hypot(x,1))",
                 [](double x) { return std::sin(std::hypot(x, 1)); },
                 {}});
    f.push_back({"(1+2)*(3+4)-x/2+cos(x)^2*abs(x-1)",
                 "(1+2)*(3+4)-x/2+cos(x)^2*abs(x-1)",
                 [](double x) {
                     return (1 + 2) * (3 + 4) - x / 2 + std::pow(std::cos(x), 2) * std::fabs(x - 1);
                 },
                 {}});
    f.push_back({"nest depth 4", NestText(4), [](double x) { return Nest(x, 4); }, {}});
    f.push_back({"nest depth 8", NestText(8), [](double x) { return Nest(x, 8); }, {}});
    f.push_back({"nest depth 16", NestText(16), [](double x) { return Nest(x, 16); }, {}});
    f.push_back({"long (256 chars)", kLong, LongPlain, {}});
    // Cold: each x of sample i written (x+0*i), so that no two samples share a text, nor
    // any argument of a call.
    for (int k = 0; k < 5; ++k) {
        Formula c = f[static_cast<std::size_t>(k)];
        c.label = "cold " + c.label;
        for (int i = 0; i < SAMPLES; ++i) {
            std::string t;
            for (char ch : c.text)
                t += ch == 'x' ? "(x+0*" + std::to_string(i) + ")" : std::string(1, ch);
            c.cold.push_back(t);
        }
        f.push_back(c);
    }
}

// DefineFun needs one plain function, which the overloaded std::hypot is not.
double MuHypot(double a, double b) { return std::hypot(a, b); }

void BM_ExprComp(benchmark::State &st, const Formula *f) {
    for (auto _ : st) {
        for (int i = 0; i < SAMPLES; ++i) {
            x_entry.value = xs[i];
            float v = Expr_Comp(f->At(i));
            benchmark::DoNotOptimize(v);
        }
    }
    st.SetItemsProcessed(st.iterations() * SAMPLES);
}

void BM_MuParser(benchmark::State &st, const Formula *f) {
    mu::Parser p;
    double x = 0;
    p.DefineVar("x", &x);
    p.DefineFun("hypot", MuHypot);
    p.DefineConst("pi", kPi);
    for (auto _ : st) {
        for (int i = 0; i < SAMPLES; ++i) {
            x = xs[i];
            p.SetExpr(f->At(i));  // forces a fresh parse at the next Eval
            double v = p.Eval();
            benchmark::DoNotOptimize(v);
        }
    }
    st.SetItemsProcessed(st.iterations() * SAMPLES);
}

void BM_Plain(benchmark::State &st, double (*fn)(double)) {
    for (auto _ : st) {
        for (int i = 0; i < SAMPLES; ++i) {
            double x = xs[i];
            benchmark::DoNotOptimize(x);
            double v = fn(x);
            benchmark::DoNotOptimize(v);
        }
    }
    st.SetItemsProcessed(st.iterations() * SAMPLES);
}

// The three compute the same values (the engine in 32-bit floats), or the figures say
// nothing: false when one differs.
bool SameValues() {
    bool ok = true;
    for (const Formula &f : Formulas()) {
        mu::Parser p;
        double x = 0;
        p.DefineVar("x", &x);
        p.DefineFun("hypot", MuHypot);
        p.DefineConst("pi", kPi);
        for (int i = 0; i < SAMPLES; i += 16) {
            x = xs[i];
            x_entry.value = xs[i];
            const double want = f.plain(x), tol = 1e-3 * std::max(1.0, std::fabs(want));
            const double e = Expr_Comp(f.At(i));
            p.SetExpr(f.At(i));
            const double m = p.Eval();
            if (!(std::fabs(e - want) <= tol) || !(std::fabs(m - want) <= tol)) {
                std::fprintf(stderr, "expr_bench: %s at x=%g: Expr_Comp %g, muParser %g, C++ %g\n",
                             f.label.c_str(), x, e, m, want);
                ok = false;
            }
        }
    }
    return ok;
}

using benchsupport::Capture;

}  // namespace

int main(int argc, char **argv) {
    vpc::Reset();
    if (Main_InitMemory() != 1 || InitExpr() != 1 || InitVR() != 1) {
        std::fprintf(stderr, "expr_bench: the engine did not start\n");
        return 1;
    }
    Expr_AddFV("x", &x_entry);
    for (int i = 0; i < SAMPLES; ++i) xs[i] = -10.0f + 20.0f * i / SAMPLES;
    MakeFormulas();
    if (!SameValues()) return 1;

    for (const Formula &f : Formulas()) {
        benchmark::RegisterBenchmark(("Expr_Comp/" + f.label).c_str(), BM_ExprComp, &f)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("muParser/" + f.label).c_str(), BM_MuParser, &f)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("plain/" + f.label).c_str(), BM_Plain, f.plain)
            ->Unit(benchmark::kNanosecond);
    }
    benchmark::Initialize(&argc, argv);
    Capture rep;
    benchmark::RunSpecifiedBenchmarks(&rep);

    std::printf("\n");
    for (const Formula &f : Formulas()) {
        double e = rep.ns["Expr_Comp/" + f.label], m = rep.ns["muParser/" + f.label],
               p = rep.ns["plain/" + f.label];
        if (e > 0 && m > 0) std::printf("ratio %s %.4f\n", f.label.c_str(), e / m);
        if (e > 0 && p > 0) std::printf("floor %s %.1f\n", f.label.c_str(), e / p);
    }
    for (const Formula &f : Formulas()) {
        double e = rep.ns["Expr_Comp/" + f.label], m = rep.ns["muParser/" + f.label],
               p = rep.ns["plain/" + f.label];
        std::printf("per sample %-44s Expr_Comp %8.1f ns  muParser %8.1f ns  plain %6.2f ns\n",
                    f.label.c_str(), e / SAMPLES, m / SAMPLES, p / SAMPLES);
    }
    benchmark::Shutdown();
    return 0;
}
