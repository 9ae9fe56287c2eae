// Any bytes as a report that view shows as UTF-8, read in pieces as view
// reads a file: whatever the pieces, the text is what the whole converts
// to, valid UTF-8, every line end (CR LF, LF or a lone CR) one LF. The
// first byte chooses the code page, the second the pieces' sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codepage.h"
#include "fuzz_support.h"

namespace {

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t >> 6) != 2) return false;
      c = (c << 6) | (t & 0x3F);
    }
    constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto page = static_cast<publish::CodePage>(data[0] % 3);
  const unsigned step = data[1];
  std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string whole = publish::to_utf8(in, page);
  size_t line_ends = 0;
  for (size_t i = 0; i < in.size(); ++i)
    if (in[i] == '\n' || (in[i] == '\r' && (i + 1 == in.size() || in[i + 1] != '\n'))) ++line_ends;
  size_t lfs = 0;
  for (char c : whole) lfs += c == '\n';
  fuzz::require(lfs == line_ends, "one LF a line end");
  fuzz::require(whole.find('\r') == std::string::npos, "no CR left");
  fuzz::require(valid_utf8(whole), "valid UTF-8");

  // Pieces of 1 to 16 bytes, or the step's own size, cut anywhere (a CR
  // LF among them).
  publish::Utf8Stream stream(page);
  std::string pieced;
  for (size_t at = 0, k = 0; at < in.size(); ++k) {
    size_t n = step < 128 ? 1 + (step + k * 7) % 16 : step;
    n = std::min(n, in.size() - at);
    pieced += stream.feed(in.substr(at, n));
    at += n;
  }
  fuzz::require(pieced == whole, "the pieces convert as the whole");
  return 0;
}
