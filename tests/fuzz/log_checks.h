// What the log readers' fuzz targets hold every session they hand on to:
// texts that fit a data-file line, as they are and in the report's code
// page, byte counts no less than zero, and a refusal only of a caller. A
// failed check ends the run (libFuzzer keeps the input that led there).
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "codepage.h"
#include "dodove.h"
#include "session.h"

namespace fuzz {

inline bool fits_a_line(const std::string& t) {
  if (t.size() > 255) return false;
  for (char c : t)
    if (static_cast<unsigned char>(c) < 32) return false;
  return true;
}

// A sink that checks each session, converting its texts with `to`.
struct SessionCheck : ingest::SessionSink {
  explicit SessionCheck(const ftn::TextConverter& to) : to(to) {}
  void session(const ingest::SessionRecord& s) override {
    for (const std::string* t : {&s.address, &s.akas, &s.station, &s.sysop, &s.mailer, &s.line}) {
      if (!fits_a_line(*t)) std::abort();
      to.convert(*t, converted, 255);
      if (converted.size() > t->size() || !fits_a_line(converted)) std::abort();
    }
    if (s.sent < 0 || s.received < 0) std::abort();
    // We refuse callers, never the node we called.
    if (s.refused && ((s.flags & DODOVE_SESSION_OUTGOING) || s.failed_call)) std::abort();
    more(s);
  }
  // What a target checks besides.
  virtual void more(const ingest::SessionRecord&) {}

  const ftn::TextConverter& to;
  std::string converted;
};

// The code page of the report and the charset of texts that are not UTF-8,
// as the bits of the input's first byte above the lowest choose them.
inline ftn::TextConverter converter_of(unsigned first) {
  return ftn::TextConverter(static_cast<ftn::CodePage>((first >> 1) % 3),
                            static_cast<ftn::Charset>((first >> 3) % 8));
}

// Each line of in without its line end (LF, or CR LF), as a log file gives
// them.
template <typename F>
void each_line(std::string_view in, F&& f) {
  while (!in.empty()) {
    size_t nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
  }
}

}  // namespace fuzz
