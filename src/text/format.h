// Integers: the integer reader the data files and set-up files are read
// with, and the integer and byte-count texts every report writes. Exact
// decimals (text/decimal.h), integer ratios (text/ratio.h) and pair texts
// (text/pair_text.h) have rooms of their own.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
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
int32_t leading_int_general(std::string_view s);
inline int32_t leading_int(std::string_view s) {
  // One to nine plain digits and nothing else (a DCE speed, say): the value.
  if (!s.empty() && s.size() <= 9) {
    int32_t v = 0;
    size_t i = 0;
    for (; i < s.size() && static_cast<unsigned>(s[i] - '0') < 10; ++i) v = v * 10 + (s[i] - '0');
    if (i == s.size()) return v;
  }
  return leading_int_general(s);
}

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
namespace detail {

// The digits of v below 10^8 as eight bytes in text order, zeros in front,
// and how many of them v has (at least one): made without a branch on v's
// length, and written with one store, so that the reads of the text that
// follow take it whole.
inline uint64_t eight_digits(uint32_t v, int* count) {
  auto pair = [](uint32_t p) {
    uint16_t two;
    std::memcpy(&two, &kDigitPairs[2 * p], 2);
    return uint64_t{two};
  };
  const uint32_t high = v / 10000, low = v % 10000;
  *count = 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) +
           (v >= 1000000) + (v >= 10000000);
  return pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
}

}  // namespace detail

class IntText {
 public:
  explicit IntText(int64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      if (v >= 0 && v < 100000000) {
        int n;
        const uint64_t digits = detail::eight_digits(static_cast<uint32_t>(v), &n);
        std::memcpy(buf_ + kSize - 24, &digits, 8);
        start_ = buf_ + kSize - 16 - n;
        end_ = buf_ + kSize - 16;
        return;
      }
    }
    const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    end_ = buf_ + kSize;
    start_ = detail::digits_before(end_, u);
    if (v < 0) *--start_ = '-';
  }
  std::string_view view() const { return {start_, static_cast<size_t>(end_ - start_)}; }

 private:
  // Eight digits go 16 bytes before the end, with room around them for the
  // 16-byte blocks a copy of a short text reads.
  static constexpr int kSize = 40;
  char buf_[kSize];
  char* start_;
  char* end_;
};

namespace detail {

// 0 to 2048 right-aligned in four characters ("   7", "1024"), a number's
// four bytes in text order.
inline constexpr auto kRightIn4 = [] {
  std::array<uint32_t, 2049> t{};
  for (uint32_t i = 0; i < t.size(); ++i) {
    char c[4] = {' ', ' ', ' ', ' '};
    uint32_t v = i, k = 4;
    do c[--k] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    for (int j = 0; j < 4; ++j) t[i] |= uint32_t{static_cast<uint8_t>(c[j])} << (8 * j);
  }
  return t;
}();

}  // namespace detail

class BytesText {
 public:
  BytesText(int64_t v, bool with_unit);
  std::string_view view() const { return {start_, static_cast<size_t>(end_ - start_)}; }

 private:
  // The counts below 0 and past 2^31 - 1.
  void general(int64_t v, bool with_unit);
  void megabytes(int64_t v, bool with_unit);
  char buf_[40];
  char* start_;
  char* end_;
};

inline BytesText::BytesText(int64_t v, bool with_unit) {
  if (v < 0 || v > INT32_MAX) {
    general(v, with_unit);
    return;
  }
  // The text's eight bytes in text order: a number right-aligned in four
  // characters, then what follows it, from which the text is cut. Made
  // without a branch on the count's size, which is as random as the
  // traffic.
  uint64_t text;
  int from, size;
  if (v <= 1000) {
    // The count itself, in four at least: a count of exactly 1000 stays in
    // bytes, "1000b" being five characters like every other text of this
    // column.
    text = detail::kRightIn4[static_cast<size_t>(v)] | uint64_t{'b'} << 32;
    from = 0;
    size = with_unit ? 5 : 4;
  } else {
    // Round(v / 1024), ties to even, decides between K and M. Then v / 2^10
    // or v / 2^20 with one decimal, half away from zero: the quotient is
    // exact in binary, below 2048, and a multiple of 2^-20 is never within
    // 10^-7 of a tie of the tenth, while format_fixed's cut to 18
    // significant digits moves it by less than 10^-14; so this is the text
    // of format_fixed(v / 2^shift, 4, 1).
    const auto u = static_cast<uint32_t>(v);
    const uint32_t q = u >> 10, r = u & 1023;
    const uint32_t k = q + ((r + (q & 1)) > 512 ? 1 : 0);
    const uint32_t mega = k > 1000 ? 1 : 0;
    const uint32_t shift = 10 + 10 * mega, mask = (uint32_t{1} << shift) - 1;
    // v * 10 / 2^shift rounded half up, in 32 bits: the whole part times
    // ten, then ten times the rest.
    const uint32_t rest10 = (u & mask) * 10;
    const uint32_t tenths =
        (u >> shift) * 10 + (rest10 >> shift) + (2 * (rest10 & mask) > mask ? 1 : 0);
    const uint32_t whole = tenths / 10;
    // The whole part's digits, at least two: one blank pads "1.3" to four.
    const int digits = 2 + (whole >= 100 ? 1 : 0) + (whole >= 1000 ? 1 : 0);
    text = detail::kRightIn4[whole] | uint64_t{'.'} << 32 | uint64_t{'0' + tenths % 10} << 40 |
           uint64_t{static_cast<uint8_t>('K' + mega * ('M' - 'K'))} << 48;
    from = 4 - digits;
    size = digits + (with_unit ? 3 : 2);
  }
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(buf_, &text, 8);  // one store: the text's reads take it whole
  } else {
    for (int i = 0; i < 8; ++i) buf_[i] = static_cast<char>(text >> (8 * i));
  }
  start_ = buf_ + from;
  end_ = start_ + size;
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
