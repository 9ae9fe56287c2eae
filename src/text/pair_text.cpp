// Pair texts: MM:SS and HH:MM, read into two integers and written back.
#include "text/pair_text.h"

#include <bit>
#include <cstring>

#include "text/format.h"

namespace dodove {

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
  if constexpr (std::endian::native == std::endian::little) {
    // Two parts of two digits, nearly every pair: the five characters in
    // one store, at the end of the buffer.
    if (static_cast<uint32_t>(p.high) < 100 && static_cast<uint32_t>(p.low) < 100) {
      uint16_t high, low;
      std::memcpy(&high, &detail::kDigitPairs[2 * static_cast<size_t>(p.high)], 2);
      std::memcpy(&low, &detail::kDigitPairs[2 * static_cast<size_t>(p.low)], 2);
      const uint64_t text = uint64_t{high} << 24 | uint64_t{':'} << 40 | uint64_t{low} << 48;
      std::memcpy(buf_ + sizeof buf_ - 8, &text, 8);
      start_ = buf_ + sizeof buf_ - 5;
      return;
    }
  }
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
