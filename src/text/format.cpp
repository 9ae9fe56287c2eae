#include "text/format.h"

#include <array>
#include <charconv>
#include <cmath>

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

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_int_into(std::string_view s, int32_t& out) {
  // Up to nine plain digits, nearly every number a data file holds.
  if (!s.empty() && s.size() <= 9) {
    int32_t v = 0;
    size_t k = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') v = v * 10 + (s[k++] - '0');
    if (k == s.size()) {
      out = v;
      return true;
    }
  }
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = base == 16 ? hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    if (v > (neg ? 2147483648ull : 2147483647ull)) return false;
    out = wrap32(neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    return true;
  }
  // Hexadecimal takes the 32 bits as written: $FFFFFFFF is -1.
  int32_t r = wrap32(static_cast<int64_t>(v));
  out = neg ? wrap32(-int64_t{r}) : r;
  return true;
}

int32_t leading_int(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint32_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    v = v * 10u + static_cast<uint32_t>(s[i] - '0');
  return neg ? wrap32(-int64_t{wrap32(v)}) : wrap32(v);
}

ShortStr format_int(int64_t v, int width) {
  // At most 20 characters; the room behind them keeps the compiler, which
  // cannot see that bound, from warning about the short copy's blocks.
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const auto len = static_cast<int>(r.ptr - buf);
  // The blanks first, then the digits: both appends cut at 255, so this is
  // the digits padded in front to the width, cut as a pad would cut them.
  ShortStr s;
  s.repeat(' ', width - len);
  s.append(std::string_view(buf, static_cast<size_t>(len)));
  return s;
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
      if (neg) s.push('-');
      s.append(std::string_view(d + lead, static_cast<size_t>(int_len - lead)));
      if (decimals > 0) {
        s.push('.');
        s.append(std::string_view(d + int_len, static_cast<size_t>(decimals)));
      }
    }
  }
  s.pad_left(width);
  return s;
}

namespace {

// v / 2^shift with one decimal, rounded half away from zero, in integers.
// The quotient is exact in binary and its decimal digits end within 20
// places, and no such quotient lies near enough to a tie for the cut to
// 18 significant digits to change the tenth, so this is the text that
// format_fixed(v / 2^shift, 4, 1) makes, at a fraction of its cost.
ShortStr tenths_of(int32_t v, int shift) {
  const int64_t t = int64_t{v} * 10;  // v > 1000 here
  int64_t q = t >> shift;
  if (2 * (t & ((int64_t{1} << shift) - 1)) >= (int64_t{1} << shift)) ++q;
  // The whole part's digits, the point and the tenth, padded in front to 4.
  char buf[48];
  auto r = std::to_chars(buf, buf + 40, q / 10);
  *r.ptr++ = '.';
  *r.ptr++ = static_cast<char>('0' + q % 10);
  const auto len = static_cast<int>(r.ptr - buf);
  ShortStr s;
  s.repeat(' ', 4 - len);
  s.append(std::string_view(buf, static_cast<size_t>(len)));
  return s;
}

}  // namespace

ShortStr format_bytes(int64_t v, bool with_unit) {
  // A count of exactly 1000 stays in bytes: "1000b" is five characters
  // like every other text of this column.
  if (v <= 1000) {
    ShortStr s = format_int(v, 4);
    if (with_unit) s.push('b');
    return s;
  }
  if (v > INT32_MAX) {
    // Sums past 32 bits: always megabytes, through the general format.
    ShortStr s = format_fixed(static_cast<long double>(v) / 1048576.0L, 4, 1);
    if (with_unit) s.push('M');
    return s;
  }
  // Round(v / 1024), ties to even, decides between K and M.
  const auto v32 = static_cast<int32_t>(v);
  const int32_t q = v32 >> 10, r = v32 & 1023;
  const int32_t k = r > 512 || (r == 512 && (q & 1)) ? q + 1 : q;
  ShortStr s = tenths_of(v32, k <= 1000 ? 10 : 20);
  if (with_unit) s.push(k <= 1000 ? 'K' : 'M');
  return s;
}

namespace {

void append_part(ShortStr& s, int32_t v) {
  // 0 to 99, nearly every part: two digits, which is what the padding of
  // the general way below makes of them too.
  if (v >= 0 && v < 100) {
    s.push(static_cast<uint8_t>('0' + v / 10)).push(static_cast<uint8_t>('0' + v % 10));
    return;
  }
  ShortStr p = format_int(v, 0);
  if (p.size() < 2) s.push('0');
  s.append(p);
}

ShortStr make_pair(int32_t a, int32_t b) {
  ShortStr s;
  append_part(s, a);
  s.push(':');
  append_part(s, b);
  return s;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int32_t read_part(std::string_view s) {
  if (s.empty()) return 0;
  // One to nine plain digits, as parse_int reads them.
  if (s.size() <= 9) {
    int32_t v = 0;
    size_t k = 0;
    while (k < s.size() && is_digit(s[k])) v = v * 10 + (s[k++] - '0');
    if (k == s.size()) return v;
  }
  if (auto v = parse_int(s)) return *v;
  return leading_int(s);
}

struct Pair {
  int32_t a, b;
};

Pair split_pair(std::string_view p) {
  // "DD:DD", as every time stamp writes its clock: each part is two plain
  // digits, which read_part reads as their value.
  if (p.size() == 5 && p[2] == ':' && is_digit(p[0]) && is_digit(p[1]) && is_digit(p[3]) &&
      is_digit(p[4]))
    return {(p[0] - '0') * 10 + (p[1] - '0'), (p[3] - '0') * 10 + (p[4] - '0')};
  size_t c = p.find(':');
  if (c == std::string_view::npos) return {0, read_part(p)};
  return {read_part(p.substr(0, c)), read_part(p.substr(c + 1))};
}

}  // namespace

ShortStr seconds_to_minsec(int32_t t) {
  int32_t m = t / 60;
  return make_pair(m, wrap32(int64_t{t} - int64_t{m} * 60));
}

int32_t minsec_to_seconds(std::string_view p) {
  Pair x = split_pair(p);
  return wrap32(int64_t{x.a} * 60 + x.b);
}

ShortStr sum_minsec(std::string_view a, std::string_view b) {
  return seconds_to_minsec(add32(minsec_to_seconds(a), minsec_to_seconds(b)));
}

ShortStr add_clock(std::string_view a, std::string_view b) {
  Pair x = split_pair(a), y = split_pair(b);
  int32_t minutes = add32(x.b, y.b);
  int32_t carry = 0;
  if (minutes > 59) {
    carry = 1;
    minutes -= 60;
  }
  int32_t hours = add32(x.a, y.a);
  if (hours > 23) hours -= 24;
  return make_pair(add32(hours, carry), minutes);
}

ShortStr clock_diff(std::string_view start, std::string_view end) {
  Pair s = split_pair(start), e = split_pair(end);
  int32_t minutes = wrap32(int64_t{e.b} - s.b);
  int32_t borrow = 0;
  if (minutes < 0) {
    borrow = 1;
    minutes += 60;
  }
  int32_t hours = wrap32(int64_t{e.a} - s.a);
  if (hours < 0) hours += 24;
  return make_pair(wrap32(int64_t{hours} - borrow), minutes);
}

}  // namespace dodove
