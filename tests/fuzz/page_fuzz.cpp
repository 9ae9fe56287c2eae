// Any bytes as a report made into a web page, through write_page as stats
// and view call it (the page written under a temporary name and put in
// place), and through the page writer fed in small pieces: both pages are
// the same bytes, valid UTF-8, and nothing of the report or the heading
// becomes markup: the body holds only the writer's own <pre> blocks (or
// its note for an empty report). The first byte chooses the code page and
// the pieces' sizes; the next 16 bytes make the heading's title and a fact.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "html.h"

namespace {

// What may stand between "<main>\n" and "</main>": blocks, each
// "<pre>\n...</pre>\n" with no markup inside, or the empty report's note.
bool body_is_blocks(std::string_view body) {
  if (body == "<p>The report is empty.</p>\n") return true;
  while (!body.empty()) {
    if (body.substr(0, 6) != "<pre>\n") return false;
    size_t end = body.find("</pre>\n");
    if (end == std::string_view::npos) return false;
    std::string_view text = body.substr(6, end - 6);
    if (text.find_first_of("<>") != std::string_view::npos) return false;
    body.remove_prefix(end + 7);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17) return 0;
  const auto page = static_cast<ftn::CodePage>(data[0] % 3);
  const size_t step = 1 + data[0] / 3 % 32;
  const std::string_view head(reinterpret_cast<const char*>(data) + 1, 16);
  const std::string_view report(reinterpret_cast<const char*>(data) + 17, size - 17);
  // The heading's texts come from the command line as UTF-8: here printable
  // ASCII, markup characters among it.
  std::string ascii;
  for (char c : head) ascii += static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
  publish::PageHeading h;
  h.title = ascii.substr(0, 8);
  h.facts.emplace_back("Node", ascii.substr(8));

  auto& s = fuzz::scratch();
  const std::string report_path = s.path("report.txt").string();
  const std::string whole_path = s.path("whole.html").string();
  const std::string pieces_path = s.path("pieces.html").string();
  fuzz::require(fuzz::write_file(report_path, report), "report written");
  publish::write_page(report_path, 0, whole_path, h, page);

  std::FILE* f = std::fopen(pieces_path.c_str(), "wb");
  fuzz::require(f != nullptr, "page file opened");
  {
    publish::PageWriter w(f, pieces_path, h, page);
    for (size_t at = 0; at < report.size(); at += step) w.feed(report.substr(at, step));
    w.finish();
  }
  std::fclose(f);

  const std::string whole = fuzz::read_file(whole_path);
  fuzz::require(whole == fuzz::read_file(pieces_path), "the same page from pieces");
  fuzz::require(fuzz::valid_utf8(whole), "valid UTF-8");
  // The title and the heading's texts escaped: no tags in them.
  const size_t title = whole.find("<title>"), title_end = whole.find("</title>");
  fuzz::require(
      title != std::string::npos && title_end != std::string::npos &&
          whole.substr(title + 7, title_end - title - 7).find_first_of("<>") == std::string::npos,
      "an escaped title");
  const size_t header = whole.find("<header>\n"), header_end = whole.find("</header>\n");
  fuzz::require(header != std::string::npos && header_end != std::string::npos, "a header");
  size_t tags = 0;
  for (size_t i = header; i <= header_end; ++i) tags += whole[i] == '<';
  fuzz::require(tags == 10, "the header's own ten tags only");
  const size_t main = whole.find("<main>\n"), main_end = whole.rfind("</main>\n");
  fuzz::require(main != std::string::npos && main_end != std::string::npos && main < main_end,
                "one main part");
  fuzz::require(whole.compare(main_end, std::string::npos, "</main>\n</body>\n</html>\n") == 0,
                "the page ends after its main part");
  fuzz::require(body_is_blocks(std::string_view(whole).substr(main + 7, main_end - main - 7)),
                "the body is blocks of text without markup");
  return 0;
}
