// The template loader against small template files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "captions/template.h"
#include "support/files.h"

namespace dodove {
namespace {

namespace fs = std::filesystem;

// A template file of the bytes, in this process's own folder.
fs::path template_file(const std::string& bytes) {
  // Each call writes the same name again, so only one template file exists at a time and the path
  // of an earlier call then names the new content.
  static const support::TempFolder folder("dodove-template");
  return folder.write("t.tpl", bytes);
}

// Shows only the lines that line_count covers; text left behind it would not be noticed here.
std::vector<std::string> lines_of(const TemplateStore& s) {
  std::vector<std::string> v;
  for (int i = 0; i < s.line_count; ++i) v.emplace_back(s.lines[static_cast<size_t>(i)].view());
  return v;
}

using Lines = std::vector<std::string>;

// An escape takes up to three characters after ## as a number and keeps its low byte: 300 - 256 =
// 44 is a comma, -1 is byte 255 and $41 is 65, "A". In "a##035#065" the first escape yields "#",
// which joins the next "#" to form "##065", and that is read as "A".
TEST(LoadTemplate, Blocks) {
  std::string many = "BEGIN X\r\n";
  // Numbered from 1, so the expected list shows that the last five lines are dropped, not the
  // first five.
  for (int i = 1; i <= 35; ++i) many += "line " + std::to_string(i) + "\r\n";
  Lines first30;
  for (int i = 1; i <= 30; ++i) first30.push_back("line " + std::to_string(i));
  std::string long_line(300, 'x');

  struct {
    const char* name;
    std::string file;
    Lines want;
  } cases[] = {
      {"lines between BEGIN and END", "BEGIN X\r\none\r\ntwo\r\nEND\r\nthree\r\n", {"one", "two"}},
      {"BEGIN and END anywhere, any case, blanks in the name",
       "here we begin  x \r\none\r\nthe end.\r\n",
       {"one"}},
      {"other blocks are passed over", "BEGIN Y\r\ny\r\nEND\r\nBEGIN X\r\nx\r\nEND\r\n", {"x"}},
      {"a block name must match whole", "BEGIN XY\r\nxy\r\nEND\r\n", {}},
      {"blanks, tabs, empty lines in front skipped",
       "BEGIN X\r\n\r\n \t  a b \r\n\r\nEND\r\n",
       {"a b "}},
      {"comment lines are not stored", "BEGIN X\r\n; a comment\r\none\r\nEND\r\n", {"one"}},
      {"escapes are never read in comments", "BEGIN X\r\n;##xyz ##\r\none\r\nEND\r\n", {"one"}},
      {"Pending closes the block", "BEGIN X\r\none\r\nPending\r\ntwo\r\n", {"one"}},
      {"Beginning is stored, then ends the block",
       "BEGIN X\r\none\r\nBeginning\r\ntwo\r\n",
       {"one", "Beginning"}},
      {"a second block of the same name replaces the first",
       "BEGIN X\r\nold\r\nold 2\r\nEND\r\nBEGIN X\r\nnew\r\nEND\r\n",
       {"new"}},
      {"BEGIN of the same name inside the block restarts it",
       "BEGIN X\r\nold\r\nbegin x\r\nnew\r\n",
       {"new"}},
      {"a block without END runs to the end of the file", "BEGIN X\r\none\r\ntwo", {"one", "two"}},
      {"35 lines load their first 30", many, first30},
      {"a LF alone belongs to the line", "BEGIN X\r\na\nb\r\nEND\r\n", {"a\nb"}},
      {"byte 26 ends the file", "BEGIN X\r\none\r\nt\x1awo\r\nthree\r\n", {"one", "t"}},
      {"a long line is cut at 255",
       "BEGIN X\r\n" + long_line + "\r\nEND\r\n",
       {std::string(255, 'x')}},
      {"escapes: number, blank, leading blank, low byte, hex, at the end",
       "BEGIN X\r\n##196##032|\r\n## 65##065\r\n##300##-01\r\n##$41\r\nab##7\r\nEND\r\n",
       {"\xC4 |", "AA", ",\xFF", "A", "ab\x07"}},
      {"the search starts again at the front after each escape",
       "BEGIN X\r\na##035#065\r\nEND\r\n",
       {"aA"}},
      {"the END test is made before the escapes", "BEGIN X\r\n##069ND\r\nEND\r\n", {"END"}},
      {"the BEGIN test after them", "BEGIN ##088\r\none\r\nEND\r\n", {"one"}},
  };
  for (const auto& c : cases) {
    fs::path p = template_file(c.file);
    // A fresh store per case, because a load that does not open its file would leave the lines of
    // the case before.
    TemplateStore s;
    ::testing::internal::CaptureStdout();
    load_template(s, ShortStr(p.string()), "X");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines_of(s), c.want) << c.name;
    fs::remove(p);
  }
}

// Only the requested block is announced: Y is passed over silently, and a name the file does not
// hold prints nothing.
TEST(LoadTemplate, ConsoleLineForEachOpenedBlock) {
  fs::path p = template_file("BEGIN Y\r\nEND\r\nBEGIN TBLHSTCAPTION\r\na\r\nEND\r\n");
  TemplateStore s;
  ::testing::internal::CaptureStdout();
  load_template(s, ShortStr(p.string()), "TBLHSTCAPTION");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "DODOVE : Loading TBLHSTCAPTION template ...\n");
  ::testing::internal::CaptureStdout();
  load_template(s, ShortStr(p.string()), "GTHC");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  fs::remove(p);
}

// A file that cannot be opened leaves the store alone, while one that is read but lacks the block
// clears it. The order of the loads matters, since the clearing load has to find lines to clear.
TEST(LoadTemplate, MissingFileKeepsTheBlockMissingBlockEmptiesIt) {
  fs::path p = template_file("BEGIN X\r\none\r\ntwo\r\nEND\r\n");
  TemplateStore s;
  ::testing::internal::CaptureStdout();
  load_template(s, ShortStr(p.string()), "X");
  load_template(s, ShortStr((p.string() + ".missing")), "X");
  // An empty path counts as a missing file too.
  load_template(s, ShortStr(""), "X");
  EXPECT_EQ(lines_of(s), (Lines{"one", "two"}));
  load_template(s, ShortStr(p.string()), "Y");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.line_count, 0);
  // The count alone would hide old text, so the two lines that were filled are looked at directly.
  EXPECT_TRUE(s.lines[0].empty() && s.lines[1].empty());
  fs::remove(p);
}

// The last file shows that escapes are translated in every line that is not a comment, even
// outside a block: X itself is well formed there, yet the load fails.
TEST(LoadTemplate, MalformedEscapeThrows) {
  const char* bad[] = {
      "BEGIN X\r\n##65 \r\nEND\r\n",  // 6, 5 and a blank are no integer
      "BEGIN X\r\nabc##\r\nEND\r\n",  // nothing after ##
      "BEGIN X\r\n##1x2\r\nEND\r\n",
      "outside any block ##x\r\nBEGIN X\r\nEND\r\n",
  };
  for (const char* file : bad) {
    fs::path p = template_file(file);
    TemplateStore s;
    ::testing::internal::CaptureStdout();
    // Caught inside the loop so that the output capture is ended and the file removed before the
    // next case; Google Test allows only one capture of standard output at a time.
    try {
      load_template(s, ShortStr(p.string()), "X");
      ADD_FAILURE() << "no error for " << file;
    } catch (const TemplateError& e) {
      // The same text in all four cases: unlike the expander's syntax errors, it carries no line
      // number.
      EXPECT_EQ(e.message(), "Template ERROR : Coud not compile template. Translate error.");
    }
    ::testing::internal::GetCapturedStdout();
    fs::remove(p);
  }
}

}  // namespace
}  // namespace dodove
