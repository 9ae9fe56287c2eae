// Any bytes as ifcico's log, line by line through its reader (ingest/, the
// command's, not the library's): it must take every line without a crash,
// a leak or undefined behaviour, and every session it hands on must have
// texts that fit a data-file line, in any code page they are converted
// into, bytes that are no less than zero and that its files by class sum
// to (but for a file that broke), a refused caller's session aborted, and
// a line's speed only on a modem line. The first byte's low bit tells the
// reader whether to keep the @domain of addresses; its other bits choose
// the code page and the charset of texts that are not UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codepage.h"
#include "dodove.h"
#include "ifcico_reader.h"
#include "log_checks.h"

namespace {

struct Check : fuzz::SessionCheck {
  using SessionCheck::SessionCheck;
  void more(const ingest::SessionRecord& s) override {
    // The part of a file that broke is in the bytes only, and breaks the
    // session.
    const bool aborted = (s.flags & DODOVE_SESSION_ABORTED) != 0;
    if (s.files.total(ingest::kSent) != s.sent || s.files.total(ingest::kReceived) > s.received ||
        (!aborted && s.files.total(ingest::kReceived) != s.received))
      std::abort();
    // A refused caller's session is aborted.
    if (s.refused && !aborted) std::abort();
    if (s.line_speed != 0 && s.line.empty()) std::abort();
    if (s.program != "ifcico") std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned first = size > 0 ? data[0] : 0;
  const ftn::TextConverter to = fuzz::converter_of(first);
  Check check(to);
  ingest::IfcicoReader reader(first & 1, check);
  reader.set_year(2027);
  fuzz::each_line(std::string_view(reinterpret_cast<const char*>(data), size),
                  [&](std::string_view line) { reader.line(line); });
  reader.finish();
  return 0;
}
