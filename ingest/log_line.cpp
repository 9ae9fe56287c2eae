#include "log_line.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace ingest {

namespace {

bool two_digits(std::string_view s, size_t at, int& out) {
  char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  out = (a - '0') * 10 + (b - '0');
  return true;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_alnum(char c) {
  c = lower(c);
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The last c in p[0, n), or npos.
size_t last_byte(const char* p, size_t n, char c) {
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(c);
  for (; n >= 16; n -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    if (auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))))
      return n - 16 + static_cast<size_t>(std::bit_width(m)) - 1;
  }
#endif
  while (n > 0)
    if (p[--n] == c) return n;
  return std::string_view::npos;
}

// No byte below 32 and no backslash in s: 16 bytes a step where SSE2 is
// there.
bool plain_text(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\'), top = _mm_set1_epi8(31);
  for (; n >= 16; p += 16, n -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes below 32, unsigned: those the minimum with 31 leaves as they are.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
    if (_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, backslash))) != 0) return false;
  }
#endif
  for (; n > 0; ++p, --n)
    if (static_cast<unsigned char>(*p) < 32 || *p == '\\') return false;
  return true;
}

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

bool parse_u64(std::string_view s, uint64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

size_t rfind_text(std::string_view s, std::string_view needle, size_t pos) {
  const size_t n = needle.size();
  if (n == 0) return std::min(pos, s.size());
  if (n > s.size()) return std::string_view::npos;
  // Each place of the needle's last byte, from the right, until the rest
  // of the needle stands before it.
  const char last = needle[n - 1];
  for (size_t end = std::min(pos, s.size() - n) + n;;) {
    size_t k = last_byte(s.data(), end, last);
    if (k == std::string_view::npos || k < n - 1) return std::string_view::npos;
    const char* at = s.data() + k - (n - 1);
    size_t j = 0;
    while (j < n - 1 && at[j] == needle[j]) ++j;
    if (j == n - 1) return k - (n - 1);
    end = k;
  }
}

void clean_text(std::string_view in, std::string& out) {
  // Most texts have neither an escape nor a control byte in the part
  // that is kept: that part as it is.
  std::string_view kept = in.substr(0, 255);
  if (plain_text(kept)) {
    out.assign(kept);
    return;
  }
  out.clear();
  for (size_t i = 0; i < in.size() && out.size() < 255; ++i) {
    auto c = static_cast<unsigned char>(in[i]);
    if (c == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
      int hi = hex_value(in[i + 2]), lo = hex_value(in[i + 3]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<unsigned char>(hi * 16 + lo);
        i += 3;
      }
    }
    out += c < 32 ? '?' : static_cast<char>(c);
  }
}

FileClass classify_file(std::string_view name, bool bso_path) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return kFile;
  char e[3] = {lower(name[dot + 1]), lower(name[dot + 2]), lower(name[dot + 3])};
  auto is = [&](const char* x) { return e[0] == x[0] && e[1] == x[1] && e[2] == x[2]; };
  if (is("pkt")) return kNetmail;
  if (bso_path && e[1] == 'u' && e[2] == 't') return kNetmail;
  if (is("tic")) return kTic;
  // Arcmail bundles: a weekday's two letters and a digit or letter.
  static constexpr const char* kDays[7] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
  for (const char* d : kDays)
    if (e[0] == d[0] && e[1] == d[1] && is_alnum(e[2])) return kEchomail;
  return kFile;
}

}  // namespace ingest
