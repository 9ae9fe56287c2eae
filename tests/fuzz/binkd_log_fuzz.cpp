// Any bytes as a binkd log, line by line through the log reader (ingest/,
// the command's, not the library's): it must take every line without a
// crash, a leak or undefined behaviour, and every session it hands on must
// have texts that fit a data-file line. The first byte's low bit tells the
// reader whether to keep the @domain of addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session_reader.h"

namespace {

struct Check : ingest::SessionSink {
  void session(const ingest::SessionRecord& s) override {
    for (const std::string* t : {&s.address, &s.akas, &s.station, &s.sysop, &s.mailer}) {
      if (t->size() > 255) std::abort();
      for (char c : *t)
        if (static_cast<unsigned char>(c) < 32) std::abort();
    }
    if (s.sent < 0 || s.received < 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Check check;
  ingest::SessionReader reader(size > 0 && (data[0] & 1), check);
  reader.set_year(2026);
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
