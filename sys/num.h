// num.h -- the number conversions every module shares: float to 32-bit integer, and the
// call gate's 64-bit argument word.
#pragma once

#include <cstdint>
#include <cstring>

namespace grapher {

// The one float-to-integer conversion of the program: toward zero; NaN and values outside
// the 32-bit range give -2147483648 (what the x87 gave for an invalid conversion).
inline std::int32_t TruncI32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// A word of the call gate.  A 32-bit float travels as its bit pattern in the low half, an
// integer as a sign-extended 32-bit value, a text as its address.
typedef std::uint64_t word;

inline word W_Int(std::int32_t v) { return static_cast<word>(static_cast<std::int64_t>(v)); }
inline std::int32_t W_ToInt(word w) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(w));
}
inline std::uint32_t F_Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float F_FromBits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline word W_Float(float f) { return F_Bits(f); }
inline float W_ToFloat(word w) { return F_FromBits(static_cast<std::uint32_t>(w)); }
inline word W_Text(const char *s) { return static_cast<word>(reinterpret_cast<std::uintptr_t>(s)); }
inline const char *W_ToText(word w) {
    return reinterpret_cast<const char *>(static_cast<std::uintptr_t>(w));
}

}  // namespace grapher
