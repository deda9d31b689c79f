// stdlib.cpp -- the standard library table and its mathematical functions: each widens
// its float to double, applies the C library's function and rounds back to float.
#include "expr/stdlib.h"

#include <cmath>
#include <iterator>

#include "ui/concmd.h"

namespace grapher {

static inline double A0(const word *a) { return W_ToFloat(a[0]); }
static inline word F(double v) { return W_Float(static_cast<float>(v)); }

word stdf_sin(const word *a) { return F(std::sin(A0(a))); }
word stdf_cos(const word *a) { return F(std::cos(A0(a))); }
word stdf_tg(const word *a) { return F(std::tan(A0(a))); }
word stdf_ctg(const word *a) { return F(1.0 / std::tan(A0(a))); }
word stdf_asin(const word *a) { return F(std::asin(A0(a))); }
word stdf_acos(const word *a) { return F(std::acos(A0(a))); }
word stdf_atg(const word *a) { return F(std::atan(A0(a))); }
// 1/0 is an infinity of the zero's sign, so actg(0) is pi/2 and actg(-0) is -pi/2.
word stdf_actg(const word *a) { return F(std::atan(1.0 / A0(a))); }
word stdf_sqrt(const word *a) { return F(std::sqrt(A0(a))); }
word stdf_cbrt(const word *a) { return F(std::cbrt(A0(a))); }
word stdf_log10(const word *a) { return F(std::log10(A0(a))); }
word stdf_loge(const word *a) { return F(std::log(A0(a))); }
word stdf_log2(const word *a) { return F(std::log2(A0(a))); }
word stdf_abs(const word *a) { return F(std::fabs(A0(a))); }
word stdf_floor(const word *a) { return F(std::floor(A0(a))); }
word stdf_ceil(const word *a) { return F(std::ceil(A0(a))); }

// The squares are summed in extended precision, where no float can overflow them.
word stdf_hypot(const word *a) {
    long double x = W_ToFloat(a[0]), y = W_ToFloat(a[1]);
    return W_Float(static_cast<float>(std::sqrt(x * x + y * y)));  // rounded once, to float
}

// Repeated squaring in extended precision.  The exponent's magnitude is taken as an
// unsigned 64-bit value so that -2147483648 has one.
word stdf_powi(const word *a) {
    long double b = W_ToFloat(a[0]);
    std::int64_t n = W_ToInt(a[1]);
    std::uint64_t u;
    if (n < 0) {
        b = 1.0L / b;
        u = static_cast<std::uint64_t>(-n);
    } else {
        u = static_cast<std::uint64_t>(n);
    }
    long double r = 1.0L;
    for (; u; u >>= 1) {
        if (u & 1u) r *= b;
        b *= b;
    }
    return W_Float(static_cast<float>(r));  // rounded once, to float
}

// NaN compares false both ways and so lands on -1.
word stdf_sgn(const word *a) {
    double v = A0(a);
    if (v == 0) return F(0.0);
    return F(v > 0 ? 1.0 : -1.0);
}

word stdf_rad(const word *a) { return F(A0(a) * STDF_RAD); }
word stdf_deg(const word *a) { return F(A0(a) / STDF_RAD); }

FVLibEntry stdf[] = {
    {"sin", {stdf_sin, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"cos", {stdf_cos, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"tg", {stdf_tg, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"ctg", {stdf_ctg, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"asin", {stdf_asin, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"acos", {stdf_acos, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"atg", {stdf_atg, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"actg", {stdf_actg, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"sqrt", {stdf_sqrt, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"cbrt", {stdf_cbrt, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"log10", {stdf_log10, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"loge", {stdf_loge, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"log2", {stdf_log2, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"abs", {stdf_abs, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"floor", {stdf_floor, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"ceil", {stdf_ceil, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"hypot", {stdf_hypot, 2, FV_FLOAT_RESULT | FV_FLOAT_ARG1 | FV_FLOAT_ARG2, 0.0f, 0}},
    {"powi", {stdf_powi, 2, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},  // the exponent an integer
    {"sgn", {stdf_sgn, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"rad", {stdf_rad, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"deg", {stdf_deg, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0}},
    {"con_printff", {stdf_con_printff, 2, FV_FLOAT_ARG2, 0.0f, FV_TEXT_ARG1}},
    {"con_printfl", {stdf_con_printfl, 2, 0, 0.0f, FV_TEXT_ARG1}},  // text, integer
    {"con_echo", {stdf_con_echo, 1, 0, 0.0f, FV_TEXT_ARG1}},
    {"setvidmode", {stdf_setvidmode, 1, 0, 0.0f, 0}},
    {"setbrightness", {stdf_setbrightness, 1, 0, 0.0f, 0}},
    {"dumpmem", {stdf_dumpmem, 1, 0, 0.0f, 0}},
    {"dumpmem0", {stdf_dumpmem0, 1, 0, 0.0f, 0}},
    {"pi", {nullptr, 0, 0, 3.14159265358979323846f, 0}},
};

const int stdf_nrows = static_cast<int>(std::size(stdf));

}  // namespace grapher
