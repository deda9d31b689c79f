// timer.cpp -- interval timing.
#include "sys/timer.h"

#include "sys/platform.h"
#include "sys/stub32.h"

namespace grapher {

double (*Time_Get)(TimeState *) = nullptr;
std::uint64_t __cpu__tsc__freq = 0;
float __float__time__0_001 = 0.001f, __float__time__1_0 = 1.0f, __float__time__60_0 = 60.0f,
      __float__time__3600_0 = 3600.0f;
float __float__time__0_018 = 0.018f, __float__time__18_2 = 18.2f, __float__time__1092 = 1092.0f,
      __float__time__65520 = 65520.0f;
float __float__time__temp;

static const std::uint32_t kTickAddr = 0x46C;

static inline std::uint32_t Ticks() { return Plat_Read32(kTickAddr); }

int _InitTime() {
    if (!(cpu_feat & 0x10)) {
        __cpu__tsc__freq = 0;
        return 0;
    }
    std::uint32_t t = Ticks();
    while (Ticks() == t) {}
    std::uint64_t t0 = Plat_Rdtsc();
    for (int i = 0; i < 4; ++i) {
        t = Ticks();
        while (Ticks() == t) {}
    }
    std::uint64_t t1 = Plat_Rdtsc();
    std::uint64_t lo = static_cast<std::uint32_t>(t1 - t0);
    __cpu__tsc__freq = (lo * 298188u) >> 16;
    return 1;
}

void InitTime() { Time_Get = _InitTime() ? __gettime__rdtsc__ : __gettime__clock__; }

void Time_InitStruct(TimeState *t, std::int32_t mode) {
    t->mode = mode;
    if (Time_Get) Time_Get(t);
}

// Units 5-7 mean nothing: 0, and the interval is not restarted.
double __gettime__clock__(TimeState *t) {
    int u = t->mode & 7;
    if (u > 4) return 0.0;
    static float *const div[5] = {nullptr, &__float__time__0_018, &__float__time__18_2,
                                  &__float__time__1092, &__float__time__65520};
    if (u) __float__time__temp = *div[u];
    std::int64_t old = t->last;
    std::int64_t now = static_cast<std::int64_t>(Ticks());
    t->last = now;
    long double dt = static_cast<long double>(now - old);
    if (u == 0) return static_cast<double>(dt);
    return static_cast<double>(dt / __float__time__temp);
}

double __gettime__rdtsc__(TimeState *t) {
    if (t->mode & 8) return __gettime__clock__(t);
    int u = t->mode & 7;
    if (u > 4) return 0.0;
    static float *const mul[5] = {nullptr, &__float__time__0_001, &__float__time__1_0,
                                  &__float__time__60_0, &__float__time__3600_0};
    if (u) __float__time__temp = static_cast<float>(static_cast<long double>(__cpu__tsc__freq) * *mul[u]);
    std::int64_t old = t->last;
    std::int64_t now = static_cast<std::int64_t>(Plat_Rdtsc());
    t->last = now;
    long double dt = static_cast<long double>(now - old);
    if (u == 0) return static_cast<double>(dt);
    return static_cast<double>(dt / __float__time__temp);
}

void Time_ResetState() {
    Time_Get = nullptr;
    __cpu__tsc__freq = 0;
    __float__time__temp = 0.0f;
}

}  // namespace grapher
