#include "text/format.h"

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

namespace {

// Room for the blanks in front of a cell's text, made with it in one piece.
constexpr int kPadRoom = 40;

// text[from, end) padded in front with blanks to width, appended to out in
// one piece: text must have kPadRoom bytes of room in front of from.
void append_padded(ShortStr& out, char* from, char* end, int width) {
  const int len = static_cast<int>(end - from);
  if (width - len > kPadRoom) {
    out.repeat(' ', width - len);
  } else if (width > len) {
    from -= width - len;
    std::memset(from, ' ', static_cast<size_t>(width - len));
  }
  out.append(std::string_view(from, static_cast<size_t>(end - from)));
}

}  // namespace

void append_int(ShortStr& out, int64_t v, int width) {
  // The blanks, then the digits, cut at 255 as a pad would cut them.
  char buf[kPadRoom + 24];
  char* end = buf + sizeof buf;
  const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char* p = detail::digits_before(end, u);
  if (v < 0) *--p = '-';
  append_padded(out, p, end, width);
}

ShortStr format_int(int64_t v, int width) {
  ShortStr s;
  append_int(s, v, width);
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

// The text format_fixed gives a value whose digits, times 10^decimals and
// rounded, are r (and that is negative when neg): the digits with the
// point before the last `decimals` of them (at least one before it),
// padded in front to width.
void append_scaled(ShortStr& out, uint64_t r, int decimals, int width, bool neg = false) {
  char text[kPadRoom + 32];
  char* end = text + sizeof text;
  char* p = end;
  for (int k = 0; k < decimals; ++k) {
    *--p = static_cast<char>('0' + r % 10);
    r /= 10;
  }
  if (decimals > 0) *--p = '.';
  p = detail::digits_before(p, r);
  if (neg) *--p = '-';
  append_padded(out, p, end, width);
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

bool ratio_round(int64_t num, int64_t den, int64_t scale, int64_t* out) {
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

void BytesText::megabytes(int64_t v, bool with_unit) {
  ShortStr s;
  append_ratio(s, v, 1048576, 1, 4, 1);
  if (with_unit) s.push('M');
  std::memcpy(buf_, s.data(), static_cast<size_t>(s.size()));
  start_ = buf_;
  end_ = buf_ + s.size();
}

void append_bytes(ShortStr& out, int64_t v, bool with_unit) {
  out.append(BytesText(v, with_unit).view());
}

ShortStr format_bytes(int64_t v, bool with_unit) {
  ShortStr s;
  append_bytes(s, v, with_unit);
  return s;
}

namespace {

// The part's text written backwards, ending at end: its digits, at least
// two (a leading zero for 0 to 9), and its sign.
char* part_before(char* end, int32_t v) {
  if (v >= 0 && v < 10) {
    end -= 2;
    end[0] = '0';
    end[1] = static_cast<char>('0' + v);
    return end;
  }
  const uint32_t u = v < 0 ? 0 - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  end = detail::digits_before(end, u);
  if (v < 0) *--end = '-';
  return end;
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

}  // namespace

TimePair parse_pair_general(std::string_view p) {
  // One to seven plain digits, a colon and two digits (minutes past 99 in
  // a total, say): what read_part makes of each side, directly.
  const size_t n = p.size();
  if (n >= 4 && n <= 10 && p[n - 3] == ':' && is_digit(p[n - 2]) && is_digit(p[n - 1])) {
    int32_t high = 0;
    size_t i = 0;
    while (i < n - 3 && is_digit(p[i])) high = high * 10 + (p[i++] - '0');
    if (i == n - 3) return {high, (p[n - 2] - '0') * 10 + (p[n - 1] - '0')};
  }
  size_t c = p.find(':');
  if (c == std::string_view::npos) return {0, read_part(p)};
  return {read_part(p.substr(0, c)), read_part(p.substr(c + 1))};
}

PairText::PairText(TimePair p) {
  char* q = part_before(buf_ + sizeof buf_, p.low);
  *--q = ':';
  start_ = part_before(q, p.high);
}

void append_pair(ShortStr& out, TimePair p) {
  out.append(PairText(p).view());
}

ShortStr pair_text(TimePair p) {
  ShortStr s;
  append_pair(s, p);
  return s;
}

ShortStr seconds_to_minsec(int32_t t) {
  int32_t m = t / 60;
  return pair_text({m, wrap32(int64_t{t} - int64_t{m} * 60)});
}

int32_t minsec_to_seconds(std::string_view p) {
  TimePair x = parse_pair(p);
  return wrap32(int64_t{x.high} * 60 + x.low);
}

ShortStr sum_minsec(std::string_view a, std::string_view b) {
  return seconds_to_minsec(add32(minsec_to_seconds(a), minsec_to_seconds(b)));
}

ShortStr add_clock(std::string_view a, std::string_view b) {
  return pair_text(add_clock(parse_pair(a), parse_pair(b)));
}

ShortStr clock_diff(std::string_view start, std::string_view end) {
  return pair_text(clock_diff(parse_pair(start), parse_pair(end)));
}

}  // namespace dodove
