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

namespace {

bool fits_a_line(const std::string& t) {
  if (t.size() > 255) return false;
  for (char c : t)
    if (static_cast<unsigned char>(c) < 32) return false;
  return true;
}

struct Check : ingest::SessionSink {
  explicit Check(const ftn::TextConverter& to) : to(to) {}
  void session(const ingest::SessionRecord& s) override {
    for (const std::string* t : {&s.address, &s.akas, &s.station, &s.sysop, &s.mailer, &s.line}) {
      if (!fits_a_line(*t)) std::abort();
      to.convert(*t, converted, 255);
      if (converted.size() > t->size() || !fits_a_line(converted)) std::abort();
    }
    if (s.sent < 0 || s.received < 0) std::abort();
    int64_t by_class[2] = {0, 0};
    for (const auto& c : s.class_bytes) {
      by_class[ingest::kReceived] += c[ingest::kReceived];
      by_class[ingest::kSent] += c[ingest::kSent];
    }
    if (by_class[ingest::kReceived] != s.received || by_class[ingest::kSent] != s.sent)
      std::abort();
    if (s.connect_speed != 0 && s.line.empty()) std::abort();
    if (s.program != "ifcico") std::abort();
  }
  const ftn::TextConverter& to;
  std::string converted;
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
