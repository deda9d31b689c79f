// timer.cpp -- interval timing.
#include "sys/timer.h"

#include "sys/pcfacts.h"
#include "sys/platform.h"
#include "sys/stub32.h"

namespace grapher {

double (*Time_Get)(TimeState *) = nullptr;
std::uint64_t cpu_tsc_freq = 0;
const TimeDivisor float_time[TIME_NUNITS] = {
    {0.0f, 0.0f},         // TIME_RAW: no divisor
    {0.001f, 0.018f},     // TIME_MSEC
    {1.0f, 18.2f},        // TIME_SEC
    {60.0f, 1092.0f},     // TIME_MIN
    {3600.0f, 65520.0f},  // TIME_HOUR
};
float float_time_temp;

static const std::uint32_t kTickAddr = BDA_TICKS_ADDR;

static inline std::uint32_t Ticks() { return Plat_Read32(kTickAddr); }

int InitTimeTsc() {
    if (!(cpu_feat & CPUID_FEATURE_TSC)) {
        cpu_tsc_freq = 0;
        return 0;
    }
    std::uint32_t t = Ticks();
    while (Ticks() == t) {}
    std::uint64_t t0 = Plat_Rdtsc();
    for (std::uint32_t i = 0; i < TIME_CALIB_TICKS; ++i) {
        t = Ticks();
        while (Ticks() == t) {}
    }
    std::uint64_t t1 = Plat_Rdtsc();
    std::uint64_t lo = static_cast<std::uint32_t>(t1 - t0);
    cpu_tsc_freq = (lo * TIME_CALIB_SCALE) >> TIME_CALIB_SHIFT;
    return 1;
}

void InitTime() { Time_Get = InitTimeTsc() ? gettime_rdtsc : gettime_clock; }

void Time_InitStruct(TimeState *t, std::int32_t mode) {
    t->mode = mode;
    if (Time_Get) Time_Get(t);
}

// The interval since the last call in the clock's units, divided by the unit's divisor
// (float_time_temp) unless the unit is TIME_RAW; now becomes the start of the next one.
static double Elapsed(TimeState *t, std::int64_t now, int u) {
    std::int64_t old = t->last;
    t->last = now;
    long double dt = static_cast<long double>(now - old);
    if (u == TIME_RAW) return static_cast<double>(dt);
    return static_cast<double>(dt / float_time_temp);
}

// Units 5-7 mean nothing: 0, and the interval is not restarted.
double gettime_clock(TimeState *t) {
    int u = t->mode & TIME_UNITMASK;
    if (u > TIME_HOUR) return 0.0;
    if (u) float_time_temp = float_time[u].tick;
    return Elapsed(t, static_cast<std::int64_t>(Ticks()), u);
}

double gettime_rdtsc(TimeState *t) {
    if (t->mode & TIME_BIOSTICK) return gettime_clock(t);
    int u = t->mode & TIME_UNITMASK;
    if (u > TIME_HOUR) return 0.0;
    if (u)
        float_time_temp =
            static_cast<float>(static_cast<long double>(cpu_tsc_freq) * float_time[u].tsc);
    return Elapsed(t, static_cast<std::int64_t>(Plat_Rdtsc()), u);
}

void Time_ResetState() {
    Time_Get = nullptr;
    cpu_tsc_freq = 0;
    float_time_temp = 0.0f;
}

}  // namespace grapher
