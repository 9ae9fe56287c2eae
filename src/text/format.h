// Value formats and the pair-text (A:B) arithmetic shared by every report.
//
// Reals are long double (x87 extended on both targets); Round is ties to
// even; FormatFixed rounds its last digit half away from zero on the value
// taken to 18 significant digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/short_str.h"

namespace dodove {

// Signed 32-bit wrap-around without undefined behaviour.
inline int32_t wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}
inline int32_t add32(int32_t a, int32_t b) {
  return wrap32(int64_t{a} + b);
}

// Nearest integer, ties to even (2.5 gives 2, 3.5 gives 4).
int64_t round_even(long double x);

// The integer reader: leading blanks, an optional sign, then decimal digits,
// or "$" / "0x" and hexadecimal digits, and nothing after them. Nothing
// else reads as an integer.
bool parse_int_into(std::string_view s, int32_t& out);
// Inline so that the optional stays in registers: built in memory and read
// back whole by the caller, it stalled every number read.
inline std::optional<int32_t> parse_int(std::string_view s) {
  int32_t v = 0;
  if (!parse_int_into(s, v)) return std::nullopt;
  return v;
}

// The value of the digits a text begins with (blanks in front skipped, a
// sign allowed), 0 when it begins with none. Used where a malformed number
// counts as its leading digits.
int32_t leading_int(std::string_view s);

ShortStr format_int(int64_t v, int width);
ShortStr format_fixed(long double x, int width, int decimals);
// Takes 64 bits so that totals over many sessions need not wrap; a count
// that fits 32 bits prints as it always has.
ShortStr format_bytes(int64_t v, bool with_unit);

// Pair texts: two signed integers joined by ":" (MM:SS or HH:MM).
ShortStr seconds_to_minsec(int32_t t);
int32_t minsec_to_seconds(std::string_view p);
ShortStr sum_minsec(std::string_view a, std::string_view b);
ShortStr add_clock(std::string_view a, std::string_view b);
ShortStr clock_diff(std::string_view start, std::string_view end);

}  // namespace dodove
