// Integers: the integer reader, and integer and byte-count texts.
#include "text/format.h"

#include <algorithm>
#include <cstring>

#include "text/ratio.h"

namespace dodove {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The -1 for any other character is what makes parse_int_into refuse the text.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Writes out only when it returns true. Blanks are skipped in front but refused behind, so " 12"
// reads as 12 and "12 " fails.
bool parse_int_into(std::string_view s, int32_t& out) {
  // Up to nine plain digits, nearly every number a data file holds.
  if (!s.empty() && s.size() <= 9) {
    // Nine digits reach at most 999999999, so this loop needs no overflow check.
    int32_t v = 0;
    size_t k = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') v = v * 10 + (s[k++] - '0');
    // A sign, blank or "$" stops the loop early, and the text is then read again from its start
    // below.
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
  // An empty text, a lone sign or a bare "$" or "0x" has no digits.
  if (i == s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = base == 16 ? hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Tested after each digit, so v is below 2^32 before the next multiply and cannot overflow 64
    // bits.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    // The magnitude may be one larger below zero: "-2147483648" reads, "2147483648" does not.
    if (v > (neg ? 2147483648ull : 2147483647ull)) return false;
    out = wrap32(neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    return true;
  }
  // Hexadecimal takes the 32 bits as written: $FFFFFFFF is -1.
  int32_t r = wrap32(static_cast<int64_t>(v));
  // Negated in 64 bits, as -$80000000 has no positive 32-bit counterpart and wraps back to itself.
  out = neg ? wrap32(-int64_t{r}) : r;
  return true;
}

// Never fails: "12ab" gives 12 and "$1F" gives 0, hexadecimal not being read here. Long numbers
// wrap, "4294967297" giving 1.
int32_t leading_int_general(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint32_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    v = v * 10u + static_cast<uint32_t>(s[i] - '0');
  return neg ? wrap32(-int64_t{wrap32(v)}) : wrap32(v);
}

void detail::append_padded(ShortStr& out, char* from, char* end, int width) {
  const int len = static_cast<int>(end - from);
  // More blanks than the room in front of from holds go to out separately.
  if (width - len > kPadRoom) {
    out.repeat(' ', width - len);
  } else if (width > len) {
    from -= width - len;
    std::memset(from, ' ', static_cast<size_t>(width - len));
  }
  out.append(std::string_view(from, static_cast<size_t>(end - from)));
}

void append_int(ShortStr& out, int64_t v, int width) {
  // The blanks, then the digits, cut at 255 as a pad would cut them.
  char buf[detail::kPadRoom + 24];
  char* end = buf + sizeof buf;
  // Negating as unsigned gives INT64_MIN its magnitude, 2^63, without overflow.
  const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char* p = detail::digits_before(end, u);
  if (v < 0) *--p = '-';
  detail::append_padded(out, p, end, width);
}

ShortStr format_int(int64_t v, int width) {
  ShortStr s;
  append_int(s, v, width);
  return s;
}

void BytesText::general(int64_t v, bool with_unit) {
  // Built backwards from the unit: the digits, then blanks in front up to 4.
  char* const digits_end = buf_ + sizeof buf_ - 1;
  char* p = digits_end;
  // The byte kept free behind the digits takes the "b".
  end_ = digits_end;
  if (v > INT32_MAX) {
    // Sums past 32 bits: always megabytes.
    megabytes(v, with_unit);
    return;
  }
  // Below 0: the count itself, in bytes.
  std::memset(digits_end - 4, ' ', 4);
  if (with_unit) *end_++ = 'b';
  p = detail::digits_before(p, 0 - static_cast<uint64_t>(v));
  *--p = '-';
  // "-5" starts two blanks early to fill four characters, while "-12345" starts at its sign.
  start_ = std::min(p, digits_end - 4);
}

void BytesText::megabytes(int64_t v, bool with_unit) {
  ShortStr s;
  // 2^31 bytes give "2048.0", wider than the four asked for.
  append_ratio(s, v, 1048576, 1, 4, 1);
  if (with_unit) s.push('M');
  std::memcpy(buf_, s.data(), static_cast<size_t>(s.size()));
  start_ = buf_;
  end_ = buf_ + s.size();
}

void append_bytes(ShortStr& out, int64_t v, bool with_unit) {
  // The temporary outlives the append call, so the view into its buffer stays valid throughout.
  out.append(BytesText(v, with_unit).view());
}

ShortStr format_bytes(int64_t v, bool with_unit) {
  ShortStr s;
  append_bytes(s, v, with_unit);
  return s;
}

}  // namespace dodove
