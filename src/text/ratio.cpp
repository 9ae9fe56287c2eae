// Integer ratios: a quotient of counts written as format_fixed would write
// the real quotient, taken in integers wherever that gives the same digits.
#include "text/ratio.h"

#include "text/decimal.h"
#include "text/format.h"

namespace dodove {

namespace {

// The text format_fixed gives a value whose digits, times 10^decimals and
// rounded, are r (and that is negative when neg): the digits with the
// point before the last `decimals` of them (at least one before it),
// padded in front to width.
void append_scaled(ShortStr& out, uint64_t r, int decimals, int width, bool neg = false) {
  char text[detail::kPadRoom + 32];
  char* end = text + sizeof text;
  char* p = end;
  for (int k = 0; k < decimals; ++k) {
    *--p = static_cast<char>('0' + r % 10);
    r /= 10;
  }
  if (decimals > 0) *--p = '.';
  p = detail::digits_before(p, r);
  if (neg) *--p = '-';
  detail::append_padded(out, p, end, width);
}

}  // namespace

bool ratio_digits(int64_t num, int64_t den, int64_t scale, int decimals, uint64_t* digits) {
  // t = num * scale * 10^decimals, the exact value times 10^decimals being
  // t / den. The real path rounds twice (the quotient and the product, each
  // to 64 bits, at most 2^-63 of the value together; 2^-52 if the unit were
  // set to 53 bits) and cuts its decimal expansion at 18 significant digits
  // (at most 5 * 10^-18 of the value), then rounds the last shown decimal
  // half away from zero. So where t / den lies farther from a tie
  // (k + 1/2) than t * 2^-51 / den, both ways give floor(t / den + 1/2):
  // |2 * rem - den| > t * 2^-50 says so. A quotient below 10^16 keeps two
  // or more digits past the last shown one within the 18, so the cut itself
  // never decides a digit that is shown. Outside all that: false.
  constexpr int64_t kLimit = int64_t{1} << 62;
  if (num < 0 || den <= 0 || den > kLimit || scale <= 0 || decimals < 0 || decimals > 6)
    return false;
  int64_t t = num;
  for (int i = 0; i < decimals; ++i) {
    if (t > kLimit / 10) return false;
    t *= 10;
  }
  // (Without a division for the small t and scales the reports use.)
  if ((t > (kLimit >> 7) || scale > 128) && t > kLimit / scale) return false;
  t *= scale;
  // A quotient below a half, as a share of a large total is: 0, by the
  // test below with q = 0 and rem = t, without the division (2t < den, so
  // no overflow: den is at most 2^62).
  if (t < den / 2 && den - 2 * t > (t >> 50)) {
    *digits = 0;
    return true;
  }
  // One division, in 32 bits where both fit (a 32-bit build divides 64-bit
  // numbers in a library call).
  int64_t q = 0;
  if (t <= UINT32_MAX && den <= UINT32_MAX)
    q = static_cast<uint32_t>(t) / static_cast<uint32_t>(den);
  else
    q = t / den;
  const int64_t rem = t - q * den;
  if (q >= 10000000000000000) return false;
  const int64_t off = 2 * rem - den;
  if ((off < 0 ? -off : off) <= (t >> 50)) return false;
  *digits = static_cast<uint64_t>(q) + (off > 0 ? 1 : 0);
  return true;
}

void append_ratio(ShortStr& out, int64_t num, int64_t den, int64_t scale, int width, int decimals) {
  // A negative quotient is that of the magnitudes with a "-": the real
  // way's division and product round alike either side of 0, and
  // format_fixed writes the sign in front of the digits of the magnitude.
  // 0 over a negative count is -0, which shows no sign.
  uint64_t r = 0;
  const bool neg = num != 0 && (num < 0) != (den < 0);
  if (num > INT64_MIN && den > INT64_MIN &&
      ratio_digits(num < 0 ? -num : num, den < 0 ? -den : den, scale, decimals, &r))
    append_scaled(out, r, decimals, width, neg);
  else
    out.append(format_fixed(static_cast<long double>(num) / den * scale, width, decimals));
}

bool ratio_round_general(int64_t num, int64_t den, int64_t scale, int64_t* out) {
  // round_even is symmetric about 0, and so are the real way's roundings.
  uint64_t r = 0;
  if (num == INT64_MIN || den == INT64_MIN ||
      !ratio_digits(num < 0 ? -num : num, den < 0 ? -den : den, scale, 0, &r))
    return false;
  *out = (num < 0) != (den < 0) ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
  return true;
}

ShortStr format_ratio(int64_t num, int64_t den, int64_t scale, int width, int decimals) {
  ShortStr s;
  append_ratio(s, num, den, scale, width, decimals);
  return s;
}
}  // namespace dodove
