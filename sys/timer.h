// timer.h -- interval timing on the time-stamp counter (calibrated against the BIOS tick
// at start-up) or on the BIOS tick count itself.
#pragma once

#include <cstdint>

namespace grapher {

// A TimeState's mode: the unit of its readings in bits 0-2, and a flag in bit 3.  Units 5-7
// mean nothing: such a reading gives 0 and does not restart the interval.
enum {
    TIME_RAW = 0,   // counter units: time-stamp cycles, or BIOS ticks
    TIME_MSEC = 1,  // milliseconds
    TIME_SEC = 2,   // seconds
    TIME_MIN = 3,   // minutes
    TIME_HOUR = 4,  // hours
    TIME_NUNITS = 5,
    TIME_UNITMASK = 7,
    TIME_BIOSTICK = 8  // read the BIOS tick count even when the time-stamp counter is in use
};

// The calibration counts the time-stamp cycles of TIME_CALIB_TICKS tick periods, taken as
// 4 / 18.2 s: cycles a second are the count times 18.2 / 4 = 4.55, in 16.16 fixed point
// 298188 (4.55 x 65536 = 298188.8, truncated).
enum : std::uint32_t { TIME_CALIB_TICKS = 4, TIME_CALIB_SCALE = 298188, TIME_CALIB_SHIFT = 16 };

struct TimeState {
    std::int64_t last;  // counter at the last reading
    std::int32_t mode;  // a TIME_ unit, optionally | TIME_BIOSTICK
};

// The divisors of the units, indexed by unit (the raw row is never read).  tsc multiplies
// the measured time-stamp frequency; tick is BIOS ticks per unit: 18.2 a second, 18.2 x 60
// a minute, 18.2 x 3600 an hour, and 0.018, not 0.0182, a millisecond.
struct TimeDivisor {
    float tsc;
    float tick;
};
extern const TimeDivisor float_time[TIME_NUNITS];

// The active reading, gettime_rdtsc or gettime_clock; null until InitTime.
extern double (*Time_Get)(TimeState *);
// Time-stamp cycles per second as measured at start-up; 0 when the counter is not used.
extern std::uint64_t cpu_tsc_freq;
// The divisor of the latest reading in a unit, kept in single precision as the readings
// divide by it.
extern float float_time_temp;

// Picks Time_Get: gettime_rdtsc when InitTimeTsc found a usable counter, else gettime_clock.
void InitTime();
// No time source chosen, no counter frequency, as at program start (the unit table is
// never written).
void Time_ResetState();
// Measures the time-stamp frequency over four BIOS ticks into cpu_tsc_freq; 1 when the
// counter is to be used, 0 (and cpu_tsc_freq 0) when the processor has none.
int InitTimeTsc();
void Time_InitStruct(TimeState *t, std::int32_t mode);
// The two readings Time_Get points at: the BIOS tick count, and the time-stamp counter
// (which defers to gettime_clock for a record with TIME_BIOSTICK).
double gettime_clock(TimeState *t);
double gettime_rdtsc(TimeState *t);

}  // namespace grapher
