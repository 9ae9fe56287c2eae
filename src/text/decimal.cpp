// Exact decimals: the text of a long double with a fixed number of
// decimals, from its exact decimal expansion.
#include "text/decimal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dodove {

int64_t round_even(long double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18L) return INT64_MAX;
  if (x <= -9.2e18L) return INT64_MIN;
  long double f = std::floor(x);
  long double diff = x - f;  // exact for every finite long double in range
  if (diff > 0.5L || (diff == 0.5L && std::fmod(f, 2.0L) != 0)) f += 1;
  return static_cast<int64_t>(f);
}

namespace {

// Exact decimal expansion of a non-negative long double M * 2^E.
// Big integers are little-endian arrays of 32-bit words.
constexpr int kWords = 84;  // 2688 bits: 5^1075 * 2^64 fits

struct Big {
  uint32_t w[kWords];
  int n = 0;
  void mul_small(uint32_t m) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t t = uint64_t{w[i]} * m + carry;
      w[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) w[n++] = static_cast<uint32_t>(carry);
  }
  uint32_t div_small(uint32_t d) {
    uint64_t rem = 0;
    for (int i = n - 1; i >= 0; --i) {
      uint64_t t = (rem << 32) | w[i];
      w[i] = static_cast<uint32_t>(t / d);
      rem = t % d;
    }
    while (n > 0 && w[n - 1] == 0) --n;
    return static_cast<uint32_t>(rem);
  }
};

// Writes the decimal digits of x (most significant first) into out and
// returns their count; *frac is how many of them follow the decimal point.
// Returns -1 when x is beyond the table of words (never the case for the
// values a report formats).
int exact_digits(long double x, char* out, int cap, int* frac) {
  int e = 0;
  long double f = std::frexp(x, &e);
  uint64_t m = static_cast<uint64_t>(std::ldexp(f, 64));
  int exp2 = e - 64;
  while (m != 0 && (m & 1) == 0) {
    m >>= 1;
    ++exp2;
  }
  Big b;
  b.w[0] = static_cast<uint32_t>(m);
  b.w[1] = static_cast<uint32_t>(m >> 32);
  b.n = b.w[1] ? 2 : (b.w[0] ? 1 : 0);
  *frac = 0;
  if (exp2 > 0) {
    if (exp2 > (kWords - 3) * 32) return -1;
    for (int k = exp2; k > 0; k -= 16) b.mul_small(1u << std::min(k, 16));
  } else if (exp2 < 0) {
    if (-exp2 > 1075) return -1;
    *frac = -exp2;
    for (int k = -exp2; k > 0; k -= 13) {
      uint32_t p = 1;
      for (int j = 0; j < std::min(k, 13); ++j) p *= 5;
      b.mul_small(p);
    }
  }
  // Nine digits at a time, least significant first.
  char tmp[900];
  int t = 0;
  while (b.n > 0) {
    uint32_t chunk = b.div_small(1000000000u);
    for (int j = 0; j < 9; ++j) {
      tmp[t++] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  while (t > 1 && tmp[t - 1] == '0') --t;
  if (t == 0) tmp[t++] = '0';
  if (t > cap) return -1;
  for (int i = 0; i < t; ++i) out[i] = tmp[t - 1 - i];
  return t;
}

// Adds one unit at digit index i (and carries leftwards); d[0] is a spare
// leading zero, so a carry out of the first real digit has a place to go.
void round_up_at(char* d, int i) {
  for (; i >= 0; --i) {
    if (d[i] == '9') {
      d[i] = '0';
    } else {
      ++d[i];
      return;
    }
  }
}

// std::pow(10, -d), kept for the few precisions the reports use: pow was
// a tenth of the link table's time. The cached values are pow's own.
long double ten_to_minus(int d) {
  static const auto kPowers = [] {
    std::array<long double, 8> p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = std::pow(10.0L, -static_cast<int>(i));
    return p;
  }();
  return d >= 0 && d < static_cast<int>(kPowers.size()) ? kPowers[static_cast<size_t>(d)]
                                                        : std::pow(10.0L, -d);
}

// The digits d[1, 1 + n) of a value with frac of them after the point
// (d[0] a spare zero for carries), taken to 18 significant digits, its last
// shown decimal rounded half away from zero, appended to s.
void append_rounded(ShortStr& s, char* d, int n, int frac, int decimals) {
  // Make sure at least one digit stands before the point.
  if (n <= frac) {
    int pad = frac - n + 1;
    std::memmove(d + 1 + pad, d + 1, static_cast<size_t>(n));
    std::memset(d + 1, '0', static_cast<size_t>(pad));
    n += pad;
  }
  int len = n + 1;  // with the spare zero
  int int_len = len - frac;
  // Take the value to 18 significant digits.
  int first = 0;
  while (first < len && d[first] == '0') ++first;
  if (first < len && len - first > 18) {
    int cut = first + 18;
    bool up = d[cut] >= '5';
    std::memset(d + cut, '0', static_cast<size_t>(len - cut));
    if (up) round_up_at(d, cut - 1);
  }
  // Round the last shown decimal half away from zero.
  int keep = int_len + decimals;
  if (keep < len) {
    bool up = d[keep] >= '5';
    len = keep;
    if (up) round_up_at(d, keep - 1);
  }
  while (len < int_len + decimals) d[len++] = '0';
  int lead = 0;
  while (lead < int_len - 1 && d[lead] == '0') ++lead;
  s.append(std::string_view(d + lead, static_cast<size_t>(int_len - lead)));
  if (decimals > 0) {
    s.push('.');
    s.append(std::string_view(d + int_len, static_cast<size_t>(decimals)));
  }
}

}  // namespace

ShortStr format_fixed(long double x, int width, int decimals) {
  decimals = std::clamp(decimals, 0, 250);
  ShortStr s;
  if (std::isnan(x)) {
    s.assign("Nan");
  } else if (std::isinf(x)) {
    s.assign(x < 0 ? "-Inf" : "+Inf");
  } else {
    bool neg = x < 0;
    long double a = std::fabs(x);
    // d[0] is a spare zero for carries; the digits follow.
    char d[1400];
    d[0] = '0';
    int frac = 0;
    int n = 0;
    // Values that round to zero at every precision used here need no expansion.
    if (a < 1e-300L || a < 0.4L * ten_to_minus(decimals)) {
      d[1] = '0';
      n = 1;
    } else {
      n = exact_digits(a, d + 1, 1000, &frac);
    }
    if (n < 0) {
      s.assign(neg ? "-Inf" : "+Inf");
    } else {
      if (neg) s.push('-');
      append_rounded(s, d, n, frac, decimals);
    }
  }
  s.pad_left(width);
  return s;
}

}  // namespace dodove
