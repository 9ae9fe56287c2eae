// Any bytes as binkd's configuration (ingest/binkd/, the command's reader): the
// part before the first "\n%%include%%\n" is binkd.cfg, the part after it
// binkd.inc beside it, which the first may include. The reader must read
// both without a crash, a leak or undefined behaviour, refuse what it
// refuses with std::runtime_error only, and give each address once, whole
// (zone:net/node[.point][@domain], numbers to 65535); a warning about a
// node line is its place and a fixed text, so nothing of the line (a
// password, say) is in it.
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "binkd_config.h"
#include "fuzz_support.h"

namespace {

void check_addresses(const std::vector<std::string>& list) {
  std::set<std::string> seen;
  for (const std::string& a : list) {
    ftn::Address f;
    fuzz::require(ftn::parse_address(a, f), "an address the reader gives is one");
    fuzz::require(f.zone <= 0xffff && f.net <= 0xffff && f.node <= 0xffff && f.point <= 0xffff,
                  "its numbers fit 16 bits");
    fuzz::require(seen.insert(a).second, "each address once");
  }
}

// "FILE:LINE: TEXT" with TEXT one of the node line's messages (FILE is
// what an include line named).
bool node_warning(const std::string& w) {
  static const std::string_view kTexts[] = {
      "the node line does not start with an FTN address; it is skipped",
      "the node line's address has a number over 65535; it is skipped"};
  for (std::string_view t : kTexts) {
    if (w.size() < t.size() + 4 || std::string_view(w).substr(w.size() - t.size()) != t) continue;
    size_t colon = w.size() - t.size() - 2;
    if (w.compare(colon, 2, ": ") != 0) continue;
    size_t digits = colon;
    while (digits > 0 && w[digits - 1] >= '0' && w[digits - 1] <= '9') --digits;
    if (digits < colon && digits > 0 && w[digits - 1] == ':') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::as_text(data, size);
  constexpr std::string_view kCut = "\n%%include%%\n";
  size_t cut = in.find(kCut);
  const fuzz::Scratch& s = fuzz::scratch();
  s.file("binkd.cfg", in.substr(0, cut));
  s.file("binkd.inc", cut == std::string_view::npos ? "" : in.substr(cut + kCut.size()));
  std::vector<std::string> warnings;
  try {
    ingest::BinkdConfig c = ingest::read_binkd_config(
        s.path("binkd.cfg").string(), [&warnings](const std::string& w) { warnings.push_back(w); });
    check_addresses(c.addresses);
    check_addresses(c.links);
  } catch (const std::runtime_error&) {
    // Refused: a missing or looping include, one of no regular file.
  }
  // Only a node line's warnings end so.
  constexpr std::string_view kSkipped = "; it is skipped";
  for (const std::string& w : warnings)
    if (std::string_view(w).ends_with(kSkipped))
      fuzz::require(node_warning(w), "a node line's warning is its place and a fixed text");
  return 0;
}
