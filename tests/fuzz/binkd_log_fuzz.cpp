// Any bytes as a binkd log, line by line through the log reader (ingest/,
// the command's, not the library's): it must take every line without a
// crash, a leak or undefined behaviour, and every session it hands on must
// have texts that fit a data-file line, in any code page they are
// converted into. The first byte's low bit tells the reader whether to keep
// the @domain of addresses; its other bits choose the code page and the
// charset of texts that are not UTF-8. The reader's quick parsers must
// agree with the plain ones on every line and on each of its words.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "address.h"
#include "binkd_reader.h"
#include "codepage.h"
#include "ingest/plain_parsers.h"
#include "log_checks.h"

namespace {

bool same_prefix(const ingest::Prefix& a, const ingest::Prefix& b) {
  return a.mark == b.mark && a.day == b.day && a.month == b.month && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.pid == b.pid && a.message == b.message;
}

// The line against the plain parsers: its prefix (through the parser that
// keeps the last stamp, as the reader's), and each word as an address, a
// text to clean and a text to search from the right.
void compare(ingest::PrefixParser& parser, std::string_view line) {
  ingest::Prefix got, want;
  bool ok = ingest::plain::parse_prefix(line, want);
  if (parser.parse(line, got) != ok || (ok && !same_prefix(got, want))) std::abort();
  std::string cleaned, plain_cleaned;
  for (size_t at = 0; at <= line.size();) {
    size_t end = std::min(line.find(' ', at), line.size());
    std::string_view word = line.substr(at, end - at);
    ftn::Address a, b;
    std::string_view a_domain, b_domain;
    bool good = ingest::plain::parse_address(word, b, b_domain);
    if (ftn::parse_address(word, a, &a_domain) != good ||
        (good && (a != b || a_domain != b_domain)))
      std::abort();
    at = end + 1;
  }
  ingest::clean_text(line, cleaned);
  ingest::plain::clean_text(line, plain_cleaned);
  if (cleaned != plain_cleaned) std::abort();
  for (std::string_view needle : {" (", " as ", ", S/R: ", ", ", " ["})
    for (size_t pos : {std::string_view::npos, line.size() / 2})
      if (ingest::rfind_text(line, needle, pos) != line.rfind(needle, pos)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned first = size > 0 ? data[0] : 0;
  const ftn::TextConverter to = fuzz::converter_of(first);
  fuzz::SessionCheck check(to);
  ingest::BinkdReader reader(first & 1, check);
  reader.set_year(2026);
  ingest::PrefixParser parser;
  fuzz::each_line(std::string_view(reinterpret_cast<const char*>(data), size),
                  [&](std::string_view line) {
                    compare(parser, line);
                    reader.line(line);
                  });
  reader.finish();
  return 0;
}
