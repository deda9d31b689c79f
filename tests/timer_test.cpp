// timer_test.cpp -- interval timing on the virtual clock: calibration, units, the BIOS-tick
// path and the reproducibility of frame times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "sys/platform.h"
#include "sys/stub32.h"
#include "sys/timer.h"

using namespace grapher;

namespace {

void Boot(const vpc::Config &cfg) {
    vpc::Reset(cfg);
    std::memset(cpu_name, 0, sizeof cpu_name);
    cpu_feat = cpu_ver = cpu_brand = cpu_efeat = 0;  // a processor without CPUID leaves them so
    _xstub32init();
    InitTime();
}

TEST(Timer, CalibrationMeasuresTheConfiguredRate) {
    for (std::uint64_t hz : {100000000ull, 1000000000ull, 3000000000ull}) {
        vpc::Config cfg;
        cfg.tscHz = hz;
        Boot(cfg);
        ASSERT_EQ(Time_Get, &gettime_rdtsc);
        // The calibration counts 4 ticks as 4/18.2 s with a truncated 16.16 multiplier; the
        // PIT's real rate is 18.2065 Hz, so the result sits within 0.1 % of the truth (when the
        // four ticks fit the low 32 bits of the counter).
        double rel = std::fabs(static_cast<double>(cpu_tsc_freq) - static_cast<double>(hz)) / hz;
        if (hz * 4 / 18 < 0xFFFFFFFFull) {
            EXPECT_LT(rel, 0.001) << hz;
        }
    }
}

// On the virtual clock the calibration's waits for the tick jump to it: the rate it measures
// and the time it ends at are those of polling 1 us per read, in a handful of reads.
TEST(Timer, CalibrationMeasuresAsPollingWouldInAFewTickReads) {
    struct Run {
        std::uint64_t freq, endTsc, reads;
    };
    auto calibrate = [](bool pollWait, std::uint64_t hz, double start) {
        vpc::Config cfg;
        cfg.pollWait = pollWait;
        cfg.tscHz = hz;
        vpc::Reset(cfg);
        vpc::AdvanceClock(start);
        std::memset(cpu_name, 0, sizeof cpu_name);
        cpu_feat = cpu_ver = cpu_brand = cpu_efeat = 0;
        _xstub32init();
        InitTime();
        EXPECT_EQ(Time_Get, &gettime_rdtsc);
        return Run{cpu_tsc_freq, Plat_Rdtsc(), vpc::TickReads()};
    };
    for (std::uint64_t hz : {100000000ull, 1000000000ull, 3000000000ull}) {
        for (double start : {0.0, 0.0549, 0.05493, 1.0, 86399.9}) {
            const Run ref = calibrate(false, hz, start), got = calibrate(true, hz, start);
            EXPECT_EQ(got.freq, ref.freq) << hz << " from " << start;
            EXPECT_EQ(got.endTsc, ref.endTsc) << hz << " from " << start;
            EXPECT_GT(ref.reads, 200000u) << hz << " from " << start;  // four ticks, 1 us a read
            EXPECT_LE(got.reads, 20u) << hz << " from " << start;
        }
    }
}

TEST(Timer, FixedPointOfTheCalibration) {
    // 1,000,000 cycles over the four ticks is 4,549,987 cycles per second.
    EXPECT_EQ(TIME_CALIB_TICKS, 4u);
    EXPECT_EQ((1000000ull * TIME_CALIB_SCALE) >> TIME_CALIB_SHIFT, 4549987u);
}

TEST(Timer, WithoutTscTheBiosTickDrives) {
    for (bool cpuid : {false, true}) {
        vpc::Config cfg;
        cfg.cpuid = cpuid;
        cfg.tsc = false;
        Boot(cfg);
        EXPECT_EQ(Time_Get, &gettime_clock);
        EXPECT_EQ(cpu_tsc_freq, 0u);
        if (!cpuid) {
            EXPECT_STREQ(cpu_name, "");
        }
        TimeState t{};
        Time_InitStruct(&t, TIME_SEC);
        vpc::AdvanceClock(1.0);
        double s = Time_Get(&t);
        // whole ticks only: a multiple of 1/18.2 s
        double ticks = s * 18.2;
        EXPECT_NEAR(ticks, std::round(ticks), 1e-4);
        EXPECT_NEAR(s, 1.0, 0.1);
        EXPECT_EQ(Time_Get(&t), 0.0);  // no tick in between
        TimeState ms{};
        Time_InitStruct(&ms, TIME_MSEC);
        vpc::AdvanceClock(1.0);
        double v = Time_Get(&ms);
        double n = std::round(v * 0.018f);
        ASSERT_GT(n, 10);
        EXPECT_NEAR(v / n, 1.0 / 0.018f, 1e-3);  // about 55.6 ms per tick
    }
}

TEST(Timer, UnitsAndForcedTick) {
    vpc::Config cfg;
    cfg.tscHz = 1000000000ull;
    Boot(cfg);
    TimeState raw{}, sec{}, forced{}, msec{}, bad{};
    Time_InitStruct(&raw, TIME_RAW);
    Time_InitStruct(&sec, TIME_SEC);
    Time_InitStruct(&forced, TIME_BIOSTICK | TIME_SEC);  // read from the BIOS tick
    Time_InitStruct(&msec, TIME_MSEC);
    Time_InitStruct(&bad, TIME_HOUR + 1);  // no such unit
    vpc::AdvanceClock(0.5);
    double r = Time_Get(&raw);
    EXPECT_NEAR(r, 0.5e9, 0.5e9 * 0.001);
    EXPECT_EQ(r, std::floor(r));  // raw counts
    EXPECT_NEAR(Time_Get(&sec), 0.5, 0.001);
    EXPECT_NEAR(Time_Get(&msec), 500.0, 1.0);
    double f = Time_Get(&forced);
    EXPECT_NEAR(f * 18.2, std::round(f * 18.2), 1e-4);  // whole BIOS ticks
    EXPECT_NEAR(f, 0.5, 0.06);
    std::int64_t last = bad.last;
    EXPECT_EQ(Time_Get(&bad), 0.0);
    EXPECT_EQ(bad.last, last);
    // Two readings in quick succession: the second is close to 0.
    Time_Get(&sec);
    EXPECT_LT(Time_Get(&sec), 1e-5);
}

// The mode is a record field with fixed numbers: the units 0-4 in bits 0-2, the tick flag
// in bit 3.
static_assert(TIME_RAW == 0 && TIME_MSEC == 1 && TIME_SEC == 2 && TIME_MIN == 3 && TIME_HOUR == 4,
              "unit numbers");
static_assert(TIME_UNITMASK == 7 && TIME_BIOSTICK == 8, "mode bits");

TEST(Timer, MinutesAndHoursOnBothCounters) {
    vpc::Config cfg;
    cfg.tscHz = 1000000000ull;
    Boot(cfg);
    TimeState sec{}, min{}, hour{}, tsec{}, tmin{}, thour{};
    Time_InitStruct(&sec, TIME_SEC);
    Time_InitStruct(&min, TIME_MIN);
    Time_InitStruct(&hour, TIME_HOUR);
    Time_InitStruct(&tsec, TIME_BIOSTICK | TIME_SEC);
    Time_InitStruct(&tmin, TIME_BIOSTICK | TIME_MIN);
    Time_InitStruct(&thour, TIME_BIOSTICK | TIME_HOUR);
    vpc::AdvanceClock(3.0);
    const double s = Time_Get(&sec);
    EXPECT_NEAR(Time_Get(&min), s / 60.0, 1e-6);
    EXPECT_NEAR(Time_Get(&hour), s / 3600.0, 1e-7);
    // On the BIOS tick: n ticks are n / 18.2 s, n / 1092 min, n / 65520 h.
    const double n = Time_Get(&tsec) * 18.2;
    ASSERT_GT(n, 50.0);
    EXPECT_NEAR(Time_Get(&tmin), n / 1092.0, 1e-6);
    EXPECT_NEAR(Time_Get(&thour), n / 65520.0, 1e-7);
}

TEST(Timer, SameRunSameTimes) {
    auto run = [] {
        vpc::Config cfg;
        Boot(cfg);
        TimeState t{};
        Time_InitStruct(&t, TIME_SEC);
        std::vector<double> v;
        for (int i = 0; i < 50; ++i) {
            for (int k = 0; k < i * 37; ++k) vpc::AdvanceClock(1e-6);
            v.push_back(Time_Get(&t));
        }
        return v;
    };
    EXPECT_EQ(run(), run());
}

}  // namespace
