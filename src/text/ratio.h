// Integer ratios: shares, averages and quotients of counts, written as the
// real-number way writes them.
#pragma once

#include <cstdint>

#include "text/short_str.h"

namespace dodove {

// format_fixed(static_cast<long double>(num) / den * scale, width,
// decimals), the real-number way a report writes a share, an average or a
// quotient of counts, appended to out. Where integer division gives the
// same digits (a quotient that is not too near a rounding tie, nor negative
// nor huge) it takes no real arithmetic; elsewhere it is that very call.
void append_ratio(ShortStr& out, int64_t num, int64_t den, int64_t scale, int width, int decimals);
ShortStr format_ratio(int64_t num, int64_t den, int64_t scale, int width, int decimals);
// The digits that call shows, as an integer (the value times 10^decimals,
// rounded as format_fixed rounds it); false where only the real-number way
// can tell them.
bool ratio_digits(int64_t num, int64_t den, int64_t scale, int decimals, uint64_t* digits);
// round_even(static_cast<long double>(num) / den * scale), or the same
// quotient taken in another order of at most three roundings (num * scale
// / den, num / den * (scale * 100) / 100), into *out; false near a tie,
// where only the real-number way can tell.
bool ratio_round_general(int64_t num, int64_t den, int64_t scale, int64_t* out);
inline bool ratio_round(int64_t num, int64_t den, int64_t scale, int64_t* out) {
  // A share below a half of a unit (a link's share of a large total) is 0,
  // as ratio_digits finds it, without a call; of a negative total too (a
  // sum that wrapped), the rounding being symmetric about 0.
  const int64_t d = den < 0 && den > INT64_MIN ? -den : den;
  if (num >= 0 && num < (int64_t{1} << 31) && scale > 0 && scale < (int64_t{1} << 31) && d > 0 &&
      d <= (int64_t{1} << 62)) {
    // (One multiply of two 32-bit numbers, in the 32-bit build too.)
    const auto t =
        static_cast<int64_t>(uint64_t{static_cast<uint32_t>(num)} * static_cast<uint32_t>(scale));
    if (t < d / 2 && d - 2 * t > (t >> 50)) {
      *out = 0;
      return true;
    }
  }
  return ratio_round_general(num, den, scale, out);
}

}  // namespace dodove
