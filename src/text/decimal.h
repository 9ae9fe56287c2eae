// Exact decimals: reals written with a fixed number of decimals.
//
// Reals are long double (x87 extended on both targets); Round is ties to
// even; FormatFixed rounds its last digit half away from zero on the value
// taken to 18 significant digits.
#pragma once

#include <cstdint>

#include "text/short_str.h"

namespace dodove {

// Nearest integer, ties to even (2.5 gives 2, 3.5 gives 4).
int64_t round_even(long double x);

ShortStr format_fixed(long double x, int width, int decimals);

}  // namespace dodove
