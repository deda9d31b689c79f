// buffer_fixture.h -- byte-for-byte buffer checks that say how two buffers differ: how many
// bytes, and the first difference as (x, y, got, want) for pictures or (offset, got, want).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace testbuf {

struct Diff {
    std::size_t count = 0;  // differing bytes
    std::size_t first = 0;  // offset of the first of them
    int got = 0, want = 0;  // its two values
};

inline Diff Compare(const void *got, const void *want, std::size_t n) {
    const auto *g = static_cast<const std::uint8_t *>(got);
    const auto *w = static_cast<const std::uint8_t *>(want);
    Diff d;
    for (std::size_t i = 0; i < n; ++i) {
        if (g[i] == w[i]) continue;
        if (d.count++ == 0) d.first = i, d.got = g[i], d.want = w[i];
    }
    return d;
}

// The n bytes at got equal those at want.
inline ::testing::AssertionResult SameBytes(const void *got, const void *want, std::size_t n) {
    const Diff d = Compare(got, want, n);
    if (d.count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d.count << " of " << n << " bytes differ, the first at"
                                         << " offset " << d.first << ": got " << d.got
                                         << ", want " << d.want;
}

// Two pictures of one byte a pixel, width pixels a row and height rows, are equal; the rows
// are numbered from top, so a check of one row of a larger picture names its real y.
inline ::testing::AssertionResult SamePixels(const void *got, const void *want, int width,
                                             int height, int top = 0) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const Diff d = Compare(got, want, n);
    if (d.count == 0) return ::testing::AssertionSuccess();
    const std::size_t w = static_cast<std::size_t>(width);
    return ::testing::AssertionFailure()
           << d.count << " of " << n << " pixels differ, the first at (" << d.first % w << ", "
           << top + static_cast<long>(d.first / w) << "): got " << d.got << ", want " << d.want;
}

}  // namespace testbuf
