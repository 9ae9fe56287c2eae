// Pair texts: two signed integers joined by ":" (MM:SS or HH:MM), and the
// time arithmetic the reports do on them.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/format.h"
#include "text/short_str.h"

namespace dodove {

ShortStr seconds_to_minsec(int32_t t);
inline int32_t minsec_to_seconds(std::string_view p);
ShortStr sum_minsec(std::string_view a, std::string_view b);
ShortStr add_clock(std::string_view a, std::string_view b);
ShortStr clock_diff(std::string_view start, std::string_view end);

// The same arithmetic on pairs held as integers, so that a running total
// stays two numbers and becomes a text once, when its cell is written.
// Every pair a text above makes reads back as the same two numbers, so
//   total = add_clock(total, d)                  (texts, "00:00" at first)
// and
//   t = add_clock(t, parse_pair(d)) ... pair_text(t)   (t = {} at first)
// give the same text at every step; likewise sum_minsec, and a sum_minsec
// total kept as its seconds (minsec_to_seconds of the pair).
struct TimePair {
  int32_t high = 0;  // before the colon: hours or minutes
  int32_t low = 0;   // after it: minutes or seconds
  friend bool operator==(TimePair, TimePair) = default;
};

// How the text forms read a pair: "DD:DD" directly; otherwise each side of
// the first colon as an integer, or its leading digits, or 0 when empty (no
// colon: 0 and the whole text).
TimePair parse_pair_general(std::string_view p);
inline TimePair parse_pair(std::string_view p) {
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  const size_t n = p.size();
  if (n == 5 && p[2] == ':' && digit(p[0]) && digit(p[1]) && digit(p[3]) && digit(p[4]))
    return {(p[0] - '0') * 10 + (p[1] - '0'), (p[3] - '0') * 10 + (p[4] - '0')};
  // One to five digits, a colon and two (a link's minutes on line past 99).
  if (n >= 4 && n <= 8 && p[n - 3] == ':' && digit(p[n - 2]) && digit(p[n - 1])) {
    int32_t high = 0;
    size_t i = 0;
    while (i < n - 3 && digit(p[i])) high = high * 10 + (p[i++] - '0');
    if (i == n - 3) return {high, (p[n - 2] - '0') * 10 + (p[n - 1] - '0')};
  }
  return parse_pair_general(p);
}
// The text of a pair: each part in decimal, at least two characters
// ("07", "-5", "123").
class PairText {
 public:
  explicit PairText(TimePair p);
  std::string_view view() const {
    return {start_, static_cast<size_t>(buf_ + sizeof buf_ - start_)};
  }

 private:
  char buf_[24];  // two parts of up to 11 characters and the colon
  char* start_;
};
void append_pair(ShortStr& out, TimePair p);
ShortStr pair_text(TimePair p);

inline int32_t minsec_to_seconds(TimePair p) {
  return wrap32(int64_t{p.high} * 60 + p.low);
}
inline int32_t minsec_to_seconds(std::string_view p) {
  return minsec_to_seconds(parse_pair(p));
}
// Minutes and seconds (each with the sign of t).
inline TimePair seconds_to_minsec_pair(int32_t t) {
  const int32_t m = t / 60;
  return {m, wrap32(int64_t{t} - int64_t{m} * 60)};
}
inline TimePair sum_minsec(TimePair a, TimePair b) {
  return seconds_to_minsec_pair(add32(minsec_to_seconds(a), minsec_to_seconds(b)));
}
// Clock sum: minutes past 59 carry one hour, hours past 23 lose 24 (once
// each, so parts far out of range stay out of range).
inline TimePair add_clock(TimePair a, TimePair b) {
  int32_t minutes = add32(a.low, b.low), carry = 0;
  if (minutes > 59) {
    carry = 1;
    minutes -= 60;
  }
  int32_t hours = add32(a.high, b.high);
  if (hours > 23) hours -= 24;
  return {add32(hours, carry), minutes};
}
// From start to end on the clock: a negative minute difference borrows an
// hour, a negative hour difference gains 24 (the borrow is taken after).
inline TimePair clock_diff(TimePair start, TimePair end) {
  int32_t minutes = wrap32(int64_t{end.low} - start.low), borrow = 0;
  if (minutes < 0) {
    borrow = 1;
    minutes += 60;
  }
  int32_t hours = wrap32(int64_t{end.high} - start.high);
  if (hours < 0) hours += 24;
  return {wrap32(int64_t{hours} - borrow), minutes};
}

}  // namespace dodove
