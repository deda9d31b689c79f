// timer.h -- interval timing on the time-stamp counter (calibrated against the BIOS tick
// at start-up) or on the BIOS tick count itself.
#pragma once

#include <cstdint>

namespace grapher {

struct TimeState {
    std::int64_t last;  // counter at the last reading
    std::int32_t mode;  // bits 0-2 unit (0 raw, 1 ms, 2 s, 3 min, 4 h); bit 3 force BIOS tick
};

extern double (*Time_Get)(TimeState *);
extern std::uint64_t __cpu__tsc__freq;
extern float __float__time__0_001, __float__time__1_0, __float__time__60_0, __float__time__3600_0;
extern float __float__time__0_018, __float__time__18_2, __float__time__1092, __float__time__65520;
extern float __float__time__temp;

void InitTime();
// No time source chosen, no counter frequency, as at program start (the unit constants
// are never written).
void Time_ResetState();
int _InitTime();
void Time_InitStruct(TimeState *t, std::int32_t mode);
double __gettime__clock__(TimeState *t);
double __gettime__rdtsc__(TimeState *t);

}  // namespace grapher
