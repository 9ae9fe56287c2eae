// Integers: the integer reader the data files and set-up files are read
// with, and the integer and byte-count texts every report writes. Exact
// decimals (text/decimal.h), integer ratios (text/ratio.h) and pair texts
// (text/pair_text.h) have rooms of their own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
// Takes 64 bits so that totals over many sessions need not wrap; a count
// that fits 32 bits prints as it always has.
ShortStr format_bytes(int64_t v, bool with_unit);

namespace detail {

// "00" to "99".
inline constexpr auto kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Two digits at a time, in the narrowest type that holds u.
template <typename U>
char* digits_before_in(char* end, U u) {
  while (u >= 100) {
    const auto r = static_cast<size_t>(u % 100);
    u /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * r], 2);
  }
  if (u >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * static_cast<size_t>(u)], 2);
  } else {
    *--end = static_cast<char>('0' + u);
  }
  return end;
}

// The decimal digits of u written backwards, ending at end; the first.
inline char* digits_before(char* end, uint64_t u) {
  return u <= UINT32_MAX ? digits_before_in(end, static_cast<uint32_t>(u))
                         : digits_before_in(end, u);
}

// Room for the blanks in front of a cell's text, made with it in one piece.
constexpr int kPadRoom = 40;

// text[from, end) padded in front with blanks to width, appended to out in
// one piece: text must have kPadRoom bytes of room in front of from.
void append_padded(ShortStr& out, char* from, char* end, int width);

}  // namespace detail

// The text of format_int(v, 0) and of format_bytes(v, with_unit), made in
// place (no ShortStr of its own), for a cell to put into a row.
class IntText {
 public:
  explicit IntText(int64_t v) {
    const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    start_ = detail::digits_before(buf_ + kSize, u);
    if (v < 0) *--start_ = '-';
  }
  std::string_view view() const { return {start_, static_cast<size_t>(buf_ + kSize - start_)}; }

 private:
  static constexpr int kSize = 24;
  char buf_[kSize];
  char* start_;
};

class BytesText {
 public:
  BytesText(int64_t v, bool with_unit);
  std::string_view view() const { return {start_, static_cast<size_t>(end_ - start_)}; }

 private:
  void megabytes(int64_t v, bool with_unit);
  char buf_[40];
  char* start_;
  char* end_;
};

inline BytesText::BytesText(int64_t v, bool with_unit) {
  // Built backwards from the unit: the digits, then blanks in front up to 4.
  char* const digits_end = buf_ + sizeof buf_ - 1;
  char* p = digits_end;
  end_ = digits_end;
  // Four blanks first, the digits over them: at least four characters.
  std::memset(digits_end - 4, ' ', 4);
  auto pad_to_4 = [&p, digits_end] { p = std::min(p, digits_end - 4); };
  // A count of exactly 1000 stays in bytes: "1000b" is five characters
  // like every other text of this column.
  if (v <= 1000) {
    if (with_unit) *end_++ = 'b';
    const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    p = detail::digits_before(p, u);
    if (v < 0) *--p = '-';
    pad_to_4();
    start_ = p;
    return;
  }
  if (v > INT32_MAX) {
    // Sums past 32 bits: always megabytes.
    megabytes(v, with_unit);
    return;
  }
  // Round(v / 1024), ties to even, decides between K and M. Then v / 2^10
  // or v / 2^20 with one decimal, half away from zero: the quotient is
  // exact in binary, below 2048, and a multiple of 2^-20 is never within
  // 10^-7 of a tie of the tenth, while format_fixed's cut to 18 significant
  // digits moves it by less than 10^-14; so this is the text of
  // format_fixed(v / 2^shift, 4, 1).
  const auto v32 = static_cast<int32_t>(v);
  const int32_t q = v32 >> 10, r = v32 & 1023;
  const int32_t k = r > 512 || (r == 512 && (q & 1)) ? q + 1 : q;
  const int shift = k <= 1000 ? 10 : 20;
  // v * 10 / 2^shift rounded half up, in 32 bits: the whole part times
  // ten, then ten times the rest.
  const auto u32 = static_cast<uint32_t>(v32), mask = (uint32_t{1} << shift) - 1;
  const uint32_t rest10 = (u32 & mask) * 10;
  uint32_t tenths = (u32 >> shift) * 10 + (rest10 >> shift);
  if (2 * (rest10 & mask) > mask) ++tenths;
  if (with_unit) *end_++ = k <= 1000 ? 'K' : 'M';
  *--p = static_cast<char>('0' + tenths % 10);
  *--p = '.';
  p = detail::digits_before(p, tenths / 10);
  pad_to_4();
  start_ = p;
}

// The same texts appended to a row, without a cell of their own: the bytes
// are those of out.append(format_...(...)). A cell padded behind to w is
//   const int start = out.size(); append_bytes(out, v, true);
//   pad_cell(out, start, w);
void append_int(ShortStr& out, int64_t v, int width);
void append_bytes(ShortStr& out, int64_t v, bool with_unit);
// Blanks behind what was appended since start, until it is w long.
inline void pad_cell(ShortStr& out, int start, int w) {
  out.repeat(' ', w - (out.size() - start));
}

}  // namespace dodove
