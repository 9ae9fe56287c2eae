// Any bytes as ifcico's log, line by line through its reader (ingest/, the
// command's, not the library's): it must take every line without a crash,
// a leak or undefined behaviour, and every session it hands on must have
// texts that fit a data-file line, in any code page they are converted
// into, bytes that are no less than zero and that its files by class sum
// to, and a line's speed only on a modem line. The first byte's low bit
// tells the reader whether to keep the @domain of addresses; its other
// bits choose the code page and the charset of texts that are not UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codepage.h"
#include "ifcico_reader.h"
#include "log_checks.h"

namespace {

struct Check : fuzz::SessionCheck {
  using SessionCheck::SessionCheck;
  void more(const ingest::SessionRecord& s) override {
    if (s.files.total(ingest::kReceived) != s.received || s.files.total(ingest::kSent) != s.sent)
      std::abort();
    if (s.connect_speed != 0 && s.line.empty()) std::abort();
    if (s.program != "ifcico") std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  unsigned first = size > 0 ? data[0] : 0;
  ftn::TextConverter to(static_cast<ftn::CodePage>((first >> 1) % 3),
                        static_cast<ftn::Charset>((first >> 3) % 8));
  Check check(to);
  ingest::IfcicoReader reader(first & 1, check);
  reader.set_year(2027);
  while (!in.empty()) {
    size_t nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.line(line);
    in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
  }
  reader.finish();
  return 0;
}
