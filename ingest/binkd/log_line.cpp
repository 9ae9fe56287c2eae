#include "log_line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "text.h"

namespace ingest {

namespace {

// The digits at s[i] when fewer than 8 stand there before a byte that is
// none, all 8 bytes read at once; false, nothing read, when that does not
// hold or the machine's byte order is not little-endian.
bool short_number(std::string_view s, size_t& i, uint64_t& value) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (s.size() - i < 8) return false;
  uint64_t v;
  std::memcpy(&v, s.data() + i, 8);
  // A byte is a digit when its high half and that of the byte plus 6 are
  // both 3. A carry out of a byte above 0xF9 only reaches bytes after the
  // first that is no digit.
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThrees = 0x3030303030303030u;
  const uint64_t not_digit =
      ((v & kHigh) ^ kThrees) | (((v + 0x0606060606060606u) & kHigh) ^ kThrees);
  if (not_digit == 0) return false;
  const int n = std::countr_zero(not_digit) / 8;
  if (n == 0) return false;
  // The n digits at the top, '0's below them (the first byte is the most
  // significant digit), then pairs, fours and eights summed.
  v = (v << (8 * (8 - n))) | (kThrees >> (8 * n));
  v = ((v & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  value = ((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
  i += static_cast<size_t>(n);
  return true;
}

// The mark before the date and time and the pid after its '[', 1 to 19
// digits up to the first ']', then a blank.
bool mark_and_pid(std::string_view line, Prefix& out) {
  const char* l = line.data();
  char mark = l[0];
  if (mark != '!' && mark != '?' && mark != '+' && mark != '-' && mark != ' ') return false;
  size_t i = 19;
  uint64_t pid = 0;
  if (!short_number(line, i, pid))
    while (i < line.size() && l[i] >= '0' && l[i] <= '9')
      pid = pid * 10 + static_cast<uint64_t>(l[i++] - '0');
  if (i == 19 || i - 19 > 19 || i + 1 >= line.size() || l[i] != ']' || l[i + 1] != ' ')
    return false;
  out.pid = pid;
  out.mark = mark;
  out.message = line.substr(i + 2);
  return true;
}

}  // namespace

bool parse_prefix(std::string_view line, Prefix& out) {
  // "+ 14 Oct 08:02:11 [4242] x": 19 bytes up to the pid, then "N] " at least.
  // Every line of every log comes through here: fixed places checked
  // first, the month by its three letters at once.
  if (line.size() < 22) return false;
  const char* l = line.data();
  if (l[1] != ' ' || l[4] != ' ' || l[8] != ' ' || l[11] != ':' || l[14] != ':' || l[17] != ' ' ||
      l[18] != '[')
    return false;
  if (!two_digits(line, 2, out.day) || !two_digits(line, 9, out.hour) ||
      !two_digits(line, 12, out.minute) || !two_digits(line, 15, out.second))
    return false;
  out.month = ftn::month_number(l + 5);
  if (out.month == 0 || out.day < 1 || out.day > 31 || out.hour > 23 || out.minute > 59 ||
      out.second > 60)
    return false;
  return mark_and_pid(line, out);
}

bool PrefixParser::parse(std::string_view line, Prefix& out) {
  if (has_last_stamp(line)) {
    out.day = last_.day;
    out.month = last_.month;
    out.hour = last_.hour;
    out.minute = last_.minute;
    out.second = last_.second;
    return same_ = mark_and_pid(line, out);
  }
  same_ = false;
  if (!parse_prefix(line, out)) return false;
  std::memcpy(stamp_, line.data() + 1, sizeof stamp_);
  have_ = true;
  last_ = out;
  last_.message = {};
  return true;
}

}  // namespace ingest
