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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto page = static_cast<ftn::CodePage>(data[0] % 3);
  const unsigned step = data[1];
  std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string whole = ftn::to_utf8(in, page);
  size_t line_ends = 0;
  for (size_t i = 0; i < in.size(); ++i)
    if (in[i] == '\n' || (in[i] == '\r' && (i + 1 == in.size() || in[i + 1] != '\n'))) ++line_ends;
  size_t lfs = 0;
  for (char c : whole) lfs += c == '\n';
  fuzz::require(lfs == line_ends, "one LF a line end");
  fuzz::require(whole.find('\r') == std::string::npos, "no CR left");
  fuzz::require(fuzz::valid_utf8(whole), "valid UTF-8");

  // Pieces of 1 to 16 bytes, or the step's own size, cut anywhere (a CR
  // LF among them).
  ftn::Utf8Stream stream(page);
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
