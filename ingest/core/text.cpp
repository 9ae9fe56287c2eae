// Numbers, searches and texts of log lines, and file classes.
#include "text.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace ingest {

namespace {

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

}  // namespace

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

void clean_plain_text(std::string_view in, std::string& out) {
  std::string_view kept = in.substr(0, 255);
  out.assign(kept);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = '?';
}

std::string_view base_name(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace ingest
