/*
 * Checks the conversion from code page 437 to UTF-8, the page writer and the function that puts a
 * page on disk. The page tests push a report through page_of, which hands back the finished page
 * as one string; blocks_of then takes the text of the blocks out again, so results are compared as
 * plain text and not as markup. The round trip takes its expected text from ftn::to_utf8, so it
 * leans on the CodePage tests at the top. The file tests look at the folder's listing as well as
 * at the page.
 */
#include "html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "codepage.h"
#include "support/files.h"

namespace publish {
namespace {

// ---- Code page 437 ----

TEST(CodePage, GlyphsOfControlBytesAndTheHighHalf) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  } cases[] = {{0x00, " "}, {0x01, "☺"}, {0x04, "♦"}, {0x09, "○"}, {0x0D, "♪"},
               {0x1F, "▼"}, {' ', " "},  {'~', "~"},  {0x7F, "⌂"}, {0x80, "Ç"},
               {0xB0, "░"}, {0xB3, "│"}, {0xC9, "╔"}, {0xDA, "┌"}, {0xDB, "█"},
               {0xDF, "▀"}, {0xE0, "α"}, {0xFB, "√"}, {0xFE, "■"}, {0xFF, " "}};
  for (const Case& c : cases)
    EXPECT_EQ(ftn::glyph(ftn::CodePage::cp437, c.byte), c.glyph) << int(c.byte);
}

// Each byte draws one character, and only the blanks (0, 32, 255) repeat:
// an entry lost or doubled in the table shifts or repeats the others.
TEST(CodePage, EveryByteDrawsOneCharacterOfItsOwn) {
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    std::string_view g = ftn::glyph(ftn::CodePage::cp437, static_cast<unsigned char>(b));
    // ASSERT and not EXPECT: the next line reads g[0], which an empty view does not have.
    ASSERT_FALSE(g.empty()) << b;
    auto lead = static_cast<unsigned char>(g[0]);
    // The lead byte tells the length of a UTF-8 sequence: "Ç" is C3 87, so its lead below 0xE0
    // gives 2, and "╔" is E2 95 94, so its lead below 0xF0 gives 3. Each byte after the lead must
    // then have 10 as its top two bits.
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(g.size(), length) << b;
    for (size_t i = 1; i < g.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char>(g[i]) & 0xC0, 0x80) << b;
    if (b != 0 && b != 32 && b != 255) {
      EXPECT_TRUE(seen.insert(std::string(g)).second) << b;
    }
  }
}

TEST(CodePage, LineEndsAndTabsStay) {
  // glyph() draws 0x09 as ○ and 0x0D as ♪, but in running text these bytes are layout: the tab
  // passes unchanged, while CR LF and a lone CR both become LF.
  EXPECT_EQ(ftn::to_utf8("a\r\nb\rc\nd\te\x04\xC9"), "a\nb\nc\nd\te♦╔");
  // Read as a lone CR, a CR LF and a lone LF, so three line ends and not four.
  EXPECT_EQ(ftn::to_utf8("\r\r\n\n"), "\n\n\n");
}

// ---- The page ----

std::string page_of(std::string_view report, size_t chunk = 1 << 20,
                    const PageHeading& heading = {"Report", {}}) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  {
    // The inner scope ends the writer's life before the file is read back and closed here.
    PageWriter w(f, "the test page", heading);
    // The last piece may be shorter, as substr stops at the end. An empty report is never fed at
    // all, and a chunk of 0 would loop forever.
    for (size_t at = 0; at < report.size(); at += chunk) w.feed(report.substr(at, chunk));
    w.finish();
  }
  // A stream that was written to must be repositioned before it is read.
  std::rewind(f);
  std::string page;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) page.append(buf, n);
  std::fclose(f);
  return page;
}

// Resolves references in a single pass, so a resolved & never starts another one: "&amp;lt;" gives
// "&lt;" and not "<". Text that matches none of the five is copied byte by byte.
std::string unescape(std::string_view s) {
  static const std::pair<std::string_view, char> kRefs[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool found = false;
    for (const auto& [ref, c] : kRefs) {
      if (s.substr(i, ref.size()) == ref) {
        out += c;
        i += ref.size();
        found = true;
        break;
      }
    }
    if (!found) out += s[i++];
  }
  return out;
}

// The text of each <pre>, as a browser reads it: the line end right after
// the tag dropped, the references resolved.
std::vector<std::string> blocks_of(const std::string& page) {
  std::vector<std::string> blocks;
  for (size_t at = 0; (at = page.find("<pre>", at)) != std::string::npos;) {
    at += 5;
    // For a block expected to begin with "\n\n a" the page must therefore hold three line ends
    // after the tag.
    if (page.compare(at, 1, "\n") == 0) ++at;
    size_t end = page.find("</pre>", at);
    EXPECT_NE(end, std::string::npos);
    blocks.push_back(unescape(std::string_view(page).substr(at, end - at)));
    // If the closing tag is missing, end is npos; the next find then starts there, finds nothing
    // and the loop stops.
    at = end;
  }
  return blocks;
}

// Puts no separator between blocks, so a line end lost or added where one block meets the next
// shows in the comparison.
std::string joined(const std::vector<std::string>& blocks) {
  std::string all;
  for (const auto& b : blocks) all += b;
  return all;
}

// A report with what the library writes, in code page 437 with CR LF: a
// caption with its shadow, tables right after each other, a legend with
// the ♦ glyph, a chart right under a table, a line under a box longer than
// what is held back of it, texts from a log that look like markup, blank
// lines, a lone CR and a last line without a line end.
std::string sample_report() {
  std::string r;
  r += "\r\n   \xDA\xC4\xC4\xC4\xBF\r\n   \xB3 A \xB3\xDE\r\n   \xC0\xC4\xC4\xC4\xD9\xDE\r\n";
  r += "     \xDF\xDF\xDF\xDF\r\n\r\n";
  // The literal is split after \xB3 because a hex escape takes in every hex digit that follows,
  // and the b would become part of it.
  r += "\xC9\xCD\xD1\xCD\xBB\r\n\xBA<\xB3"
       "b\xBA\r\n\xC8\xCD\xCF\xCD\xBC\r\n";
  r += " \x04  Legend:\r\n     I - </pre><script>x</script> & \"q\" 'a'\r\n";
  r += "\xC9\xCD\xBB\r\n\xBA&amp;\xBA\r\n\xC8\xCD\xBC\r\n";
  r += "   100% \xC2\r\n        \xB3  \xDB\r\n";
  r += "\r\n\r\n\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n";
  r += std::string(5000, 'x') + "\xB3\r\n";
  r += "tab\there\rlone CR\r\n   \r\nlast";
  return r;
}

TEST(Page, BlocksHoldTheWholeReportInUtf8InAnyChunks) {
  std::string report = sample_report();
  // The default chunk is larger than the sample, so this page is fed in one call and is the
  // reference for the chunked ones.
  std::string page = page_of(report);
  EXPECT_EQ(joined(blocks_of(page)), ftn::to_utf8(report));
  // A CR LF split between two pieces is still one line end.
  for (size_t chunk : {1, 2, 3, 7, 4096}) EXPECT_EQ(page_of(report, chunk), page) << chunk;
}

TEST(Page, TextThatLooksLikeMarkupStaysText) {
  std::string page = page_of(sample_report());
  size_t main = page.find("<main>\n"), end = page.find("</main>");
  ASSERT_NE(main, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Between them the only tags are the blocks' own.
  for (size_t at = main + 7; (at = page.find('<', at)) < end; ++at)
    EXPECT_TRUE(page.compare(at, 5, "<pre>") == 0 || page.compare(at, 6, "</pre>") == 0)
        << page.substr(at, 20);
  std::string body = page.substr(main, end - main);
  // The blocks' tags carry no attributes, so a raw quote here could only be report text left
  // unescaped.
  EXPECT_EQ(body.find_first_of("\"'"), std::string::npos);
  EXPECT_NE(body.find("&lt;/pre&gt;&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot; &#39;a&#39;"),
            std::string::npos);
  // The sample's box holds a literal "&amp;". Its ampersand must be escaped again, or a browser
  // would show a bare &.
  EXPECT_NE(body.find("&amp;amp;"), std::string::npos);
  // No control characters but line ends and the tab, and ♦ where byte 4 was.
  for (char c : page)
    EXPECT_FALSE(static_cast<unsigned char>(c) < 32 && c != '\n' && c != '\t') << int(c);
  EXPECT_NE(body.find(" ♦  Legend:"), std::string::npos);
}

TEST(Page, HeadingIsEscapedAndThePageNeedsNothingFromOutside) {
  PageHeading h{"<i>T</i> & \"q\" 'x'", {{"Node", "2:5020/1 <b>"}, {"Period", "a&b"}}};
  // The 64 is passed just to reach the heading parameter; the report is three bytes long.
  std::string page = page_of("x\r\n", 64, h);
  const char* title = "&lt;i&gt;T&lt;/i&gt; &amp; &quot;q&quot; &#39;x&#39;";
  EXPECT_NE(page.find(std::string("<title>") + title + "</title>"), std::string::npos);
  EXPECT_NE(page.find(std::string("<h1>") + title + "</h1>"), std::string::npos);
  EXPECT_NE(page.find("<dt>Node</dt><dd>2:5020/1 &lt;b&gt;</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dt>Period</dt><dd>a&amp;b</dd>"), std::string::npos);
  // rfind with position 0 can match at the start alone, so this tests a prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  // Neither the report nor the heading contains these strings, so a hit would come from the page's
  // own markup.
  for (const char* outside : {"<script", "<link", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

TEST(Page, BlocksStartAfterBlankLinesAtBoxesAndAtChartsUnderBoxes) {
  // Reports are in code page 437, expected blocks in UTF-8. Blank lines belong to the block above
  // them: in "\r\n\r\n a\r\n  \r\n b\r\n" the leading two stay with " a", the line of spaces
  // closes that block, and " b" opens the second.
  struct Case {
    const char* what;
    std::string report;
    std::vector<std::string> blocks;
  } cases[] = {
      {"a table right after a table",
       "\xC9\xBB\r\n\xC8\xBC\r\n\xC9\xBB\r\n\xC8\xBC\r\n",
       {"╔╗\n╚╝\n", "╔╗\n╚╝\n"}},
      {"a legend under its table",
       "\xC9\xBB\r\n\xC8\xBC\r\n \x04  Legend:\r\n  I - In\r\n",
       {"╔╗\n╚╝\n ♦  Legend:\n  I - In\n"}},
      {"a chart right under a table",
       "\xC9\xBB\r\n\xC8\xBC\r\n  100% \xC2\r\n     \xB3\r\n",
       {"╔╗\n╚╝\n", "  100% ┬\n     │\n"}},
      {"a caption's shadow", "\xDA\xBF\r\n\xC0\xD9\xDE\r\n \xDF\xDF\r\n", {"┌┐\n└┘▐\n ▀▀\n"}},
      {"a caption right under a table",
       "\xC9\xBB\r\n\xC8\xBC\r\n \xDC\xDC\r\n \xDB \xDB\r\n",
       {"╔╗\n╚╝\n", " ▄▄\n █ █\n"}},
      {"blank lines", "\r\n\r\n a\r\n  \r\n b\r\n", {"\n\n a\n  \n", " b\n"}},
      {"a last line without its end", "a\r\nb", {"a\nb"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    std::string page = page_of(c.report);
    EXPECT_EQ(blocks_of(page), c.blocks) << c.what;
    // Checked both ways: the notice must appear for the empty report and be absent for the others.
    // Since that case expects no blocks, the notice has to stand outside <pre>.
    EXPECT_EQ(page.find("The report is empty") != std::string::npos, c.report.empty()) << c.what;
  }
}

// ---- Writing the page file ----

class WritePage : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    folder_.write(name, bytes);
  }
  std::string read(const std::string& name) const { return folder_.read(name); }
  std::vector<std::string> files() const { return folder_.names(); }

  // GoogleTest builds a new fixture for each test, and the exact listings below count on a folder
  // that holds nothing from another test.
  support::TempFolder folder_{"html-test"};
};

TEST_F(WritePage, ReplacesThePageAndLeavesNoTemporaryFile) {
  write("report.txt", "old\r\nnew\r\n");
  write("page.html", "the old page");
  // The offset 5 skips "old\r\n", so the page must begin with the second line.
  write_page(path("report.txt"), 5, path("page.html"), {"T", {}});
  EXPECT_EQ(blocks_of(read("page.html")), std::vector<std::string>{"new\n"});
  // The whole listing is compared, in order, so a temporary file left under any name would fail
  // here.
  EXPECT_EQ(files(), (std::vector<std::string>{"page.html", "report.txt"}));
}

TEST_F(WritePage, AFailureKeepsTheOldPage) {
  write("page.html", "the old page");
  EXPECT_THROW(write_page(path("missing.txt"), 0, path("page.html"), {"T", {}}),
               std::runtime_error);
  EXPECT_EQ(read("page.html"), "the old page");
  EXPECT_EQ(files(), std::vector<std::string>{"page.html"});

  // This report is readable, which leaves the target's missing folder as the cause of the failure.
  write("report.txt", "r\r\n");
  // A try block and not EXPECT_THROW, because the message is examined too: it must name the page
  // that could not be written.
  try {
    write_page(path("report.txt"), 0, path("no/such/page.html"), {"T", {}});
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no/such/page.html"), std::string::npos) << e.what();
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"page.html", "report.txt"}));
}

}  // namespace
}  // namespace publish
