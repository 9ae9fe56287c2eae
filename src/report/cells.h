// What the framed tables put into their cells: a text aligned or fitted to
// its column's width, and the byte count, CPS and percentage cells. Each
// appends to the row, cut at 255 with it, the bytes a cell of its own would
// give when appended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "text/format.h"
#include "text/ratio.h"
#include "text/short_str.h"

namespace dodove {

enum class Align { kLeft, kRight };

// What a text longer than its cell does: it widens the row, or it is cut
// to the cell's width (its first characters kept).
enum class Overflow { kWiden, kCut };

// The text and blanks up to width, behind it (kLeft) or in front (kRight).
inline void append_field(ShortStr& row, std::string_view text, int width,
                         Align align = Align::kLeft, Overflow overflow = Overflow::kWiden) {
  if (overflow == Overflow::kCut && text.size() > static_cast<size_t>(width))
    text = text.substr(0, static_cast<size_t>(width));
  const int blanks = width - std::min<int>(static_cast<int>(text.size()), ShortStr::kMax);
  if (align == Align::kRight) row.repeat(' ', blanks);
  row.append(text);
  if (align == Align::kLeft) row.repeat(' ', blanks);
}

// The same cells put into a row laid by RowTemplate, at the cell's offset:
// true when the text fits the column as the usual way writes it there, so
// that the row keeps the laid row's width and bytes; false otherwise (the
// row is then built the usual way). The laid cell is blank, so a text
// shorter than its cell needs no blanks of its own.
inline bool put_field(char* at, std::string_view text, int width, Align align = Align::kLeft) {
  const size_t n = text.size(), w = static_cast<size_t>(width);
  if (n > w) return false;
  copy_short(align == Align::kRight ? at + (w - n) : at, text.data(), n);
  return true;
}
// A text cut to its cell's width (Overflow::kCut): it always fits.
inline void put_cut(char* at, std::string_view text, int width) {
  copy_short(at, text.data(), std::min(text.size(), static_cast<size_t>(width)));
}
// A text that stands in its cell without blanks: it fits when exactly as
// wide as the cell.
inline bool put_exact(char* at, std::string_view text, int width) {
  if (text.size() != static_cast<size_t>(width)) return false;
  copy_short(at, text.data(), text.size());
  return true;
}

// How a column shows a number.
struct NumberCell {
  int width;
  Align align;
  // The text of a row the number does not apply to (a BBS call, a kind of
  // call without traffic of its own).
  std::string_view dash = {};
  // A CPS column: the text of a speed of 0.
  std::string_view zero = {};
  // A byte column: with the unit (k, M) or the count alone.
  bool unit = true;
};

// The number's text, or the dash text, in the column's cell.
inline void append_number(ShortStr& row, const NumberCell& c, std::string_view text, bool dash) {
  append_field(row, dash ? c.dash : text, c.width, c.align);
}

inline void append_bytes(ShortStr& row, const NumberCell& c, int64_t bytes, bool dash = false) {
  if (dash)
    append_number(row, c, {}, true);
  else
    append_number(row, c, BytesText(bytes, c.unit).view(), false);
}

inline void append_cps(ShortStr& row, const NumberCell& c, int32_t cps, bool dash = false) {
  if (dash || cps == 0)
    append_number(row, c, c.zero, dash);
  else
    append_number(row, c, IntText(cps).view(), false);
}

inline bool put_number(char* at, const NumberCell& c, std::string_view text, bool dash) {
  return put_field(at, dash ? c.dash : text, c.width, c.align);
}

inline bool put_bytes(char* at, const NumberCell& c, int64_t bytes, bool dash = false) {
  if (dash) return put_number(at, c, {}, true);
  return put_number(at, c, BytesText(bytes, c.unit).view(), false);
}

inline bool put_cps(char* at, const NumberCell& c, int32_t cps, bool dash = false) {
  if (dash || cps == 0) return put_number(at, c, c.zero, dash);
  return put_number(at, c, IntText(cps).view(), false);
}

// A share num / den in per cent with two decimals, at least 6 wide, and "%".
inline void append_percent(ShortStr& row, int64_t num, int64_t den) {
  append_ratio(row, num, den, 100, 6, 2);
  row.push('%');
}

}  // namespace dodove
