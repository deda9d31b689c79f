// stdlib.h -- the standard library table stdf: the mathematical functions, the constant
// pi and the general console and video commands every expression can use.
#pragma once

#include "expr/expr.h"
#include "sys/num.h"

namespace grapher {

// What InitExpr registers: the mathematics, the constant pi, the console and video commands;
// stdf_nrows rows, as the table counts them.
extern FVLibEntry stdf[];
extern const int stdf_nrows;

// Degrees to radians: the single-precision pi over 180, in double.
constexpr double STDF_RAD = static_cast<double>(3.14159265358979323846f) / 180.0;

// Each takes float words (powi: a float and an integer) and returns a float word.
word stdf_sin(const word *a);
word stdf_cos(const word *a);
word stdf_tg(const word *a);
word stdf_ctg(const word *a);
word stdf_asin(const word *a);
word stdf_acos(const word *a);
word stdf_atg(const word *a);
word stdf_actg(const word *a);
word stdf_sqrt(const word *a);
word stdf_cbrt(const word *a);
word stdf_log10(const word *a);
word stdf_loge(const word *a);
word stdf_log2(const word *a);
word stdf_abs(const word *a);
word stdf_floor(const word *a);
word stdf_ceil(const word *a);
word stdf_hypot(const word *a);
word stdf_powi(const word *a);
word stdf_sgn(const word *a);
word stdf_rad(const word *a);
word stdf_deg(const word *a);

}  // namespace grapher
