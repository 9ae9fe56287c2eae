// The template expander and the caption box, written to a report file and
// to a handle; expected lines are built from the writers' rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "abi/template_guard.h"
#include "captions/caption_box.h"
#include "captions/template.h"
#include "support/files.h"

namespace dodove {
namespace {

namespace fs = std::filesystem;

const std::string H = "\xC4";  // ─ 196

// A count of 0 or less gives an empty string.
std::string rep(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw. centred clamps its count for this reason.
std::string blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}
// A line as WriteCentred writes it.
std::string centred(const std::string& s) {
  int n = static_cast<int>(s.size());
  // A line of 18 gives 40 - 9 = 31 blanks and one of 3 gives 40 - 2 = 38, since 1.5 goes to the
  // even 2. A line of 5 also gives 38, since 2.5 goes down to 2. An empty line still gets all 40
  // blanks.
  int k = 40 - (n / 2 + ((n % 2) && ((n / 2) % 2) ? 1 : 0));  // Round(n / 2), ties to even
  return blanks(std::max(k, 0)) + s + "\r\n";
}
// An empty string in the list stands for a bare line end. The expected values close with one
// because the expander writes one more line after the block.
std::string lines(const std::vector<std::string>& v) {
  std::string r;
  for (const auto& s : v) r += s + "\r\n";
  return r;
}

// Fills the store from the front and keeps line_count in step. Nothing checks the bound here, so a
// block must fit in the store's line array.
TemplateStore store_of(const std::vector<std::string>& v) {
  TemplateStore t;
  for (const auto& s : v) t.lines[static_cast<size_t>(t.line_count++)] = ShortStr(s);
  return t;
}

// A report file in this process's own folder, and its bytes read back
// (the file goes with them).
fs::path scratch() {
  // The folder is made on the first call and shared by the tests of this process. Since the name
  // is the same each time, a report has to be read back and removed before the next one is
  // created.
  static const support::TempFolder folder("dodove-caption");
  return folder.path("report.txt");
}
std::string read_back(const fs::path& p) {
  std::string s = support::read_file(p);
  fs::remove(p);
  return s;
}

// What expand_template writes to a report file, and its result.
std::string to_file(const TemplateStore& t, const std::string& caption, int32_t* result = nullptr) {
  // The inner scope ends the life of the report file object before its bytes are read back and the
  // file is removed.
  fs::path p = scratch();
  {
    ReportFile f;
    EXPECT_TRUE(f.create(ShortStr(p.string())));
    int32_t r = expand_template(f, t, caption);
    if (result) *result = r;
  }
  return read_back(p);
}

// The length matters to the box below: a block of 14 plus the adjustment of 2 gives runs of 16,
// and with the two corners each line is 18 wide.
const std::string kCaption = "Busy histogram";  // 14 characters
const std::vector<std::string> kBox = {
    "\xDA@@CHARSOTP(\xC4[+2])\xBF",
    "\xB3 @{@@TABLENAME}@ \xB3",
    "\xC0@@CHARSOTU(\xC4)\xD9",
};
const std::string kTop = "\xDA" + rep(H, 16) + "\xBF";
const std::string kMid = "\xB3 " + kCaption + " \xB3";
const std::string kBottom = "\xC0" + rep(H, 16) + "\xD9";

// Worked widths: with a block of 4, [+2] makes the top run 6, and [+1] on the under run counts on
// from there to 7. In the same way [-1] gives 3 and then [x1] gives 2. The width counts copies of
// the fill, not characters, so "=-" over a block of 3 comes out 6 long.
TEST(ExpandTemplate, Directives) {
  // The longest caption a line could hold. In the last case "| @{" already takes 4 of the 255
  // places, so 251 characters of it fit; the closing marker is lost, and the under run is 251 wide
  // too.
  std::string cap255(255, 'c');
  struct {
    const char* name;
    std::vector<std::string> block;
    std::string caption;
    std::string want;
  } cases[] = {
      {"the worked example, and one more empty line", kBox, kCaption,
       lines({kTop, kMid, kBottom, ""})},
      {"centred: WriteCentred, the extra line as 40 blanks",
       {"@@ALIGNCENTER", kBox[0], kBox[1], kBox[2]},
       kCaption,
       centred(kTop) + centred(kMid) + centred(kBottom) + blanks(40) + "\r\n"},
      {"right-aligned, then left again",
       {"@@alignright", "@{x}@", "@@ALIGNLEFT", "y"},
       "",
       blanks(78) + "x\r\n" + "y\r\n\r\n"},
      {"the under run builds on the top adjustment",
       {"@@CHARSOTP(=[+2])", "@{@@TABLENAME}@", "@@CHARSOTU(-[+1])"},
       "abcd",
       lines({"======", "abcd", "-------", ""})},
      {"any sign other than + subtracts",
       {"@@CHARSOTP(=[-1])", "@{abcd}@", "@@CHARSOTU(-[x1])"},
       "",
       lines({"===", "abcd", "--", ""})},
      {"a run of 0 or less is empty",
       {"<@@CHARSOTP(=[-9])>", "@{abcd}@", "<@@CHARSOTU(-)>"},
       "",
       lines({"<>", "abcd", "<>", ""})},
      {"a fill without [ may be longer, and is repeated",
       {"@@CHARSOTP(=-)", "@{abc}@", "@@CHARSOTU(~)"},
       "",
       lines({"=-=-=-", "abc", "~~~", ""})},
      {"directives in any case",
       {"@@charsotp(=)", "@{@@TableName}@", "@@CharsOtU(=)"},
       "ab",
       lines({"==", "ab", "==", ""})},
      {"@@INSCHAR: count copies of a character or a word",
       {"@@INSCHAR<<*,5>>", "[@@INSCHAR<<ab,3>>]", "@@INSCHAR<<*,0>>", "@@INSCHAR<<*,-2>>"},
       "",
       lines({"*****", "[ababab]", "", "", ""})},
      {"@@NOTVISIBLE and @@PUTEMPTY",
       {"a @@NOTVISIBLE", "b @@PUTEMPTY", "c"},
       "",
       lines({"", "c", ""})},
      {"a hidden line may hold an uncompiled @@CHARSOTP",
       {"x", "@@NOTVISIBLE @@CHARSOTP(-)"},
       "",
       lines({"x", ""})},
      {"parentheses in front disturb the argument",
       {"(x) @@CHARSOTP(=)", "@{abc}@"},
       "",
       lines({" (=)", "abc", ""})},
      {"the top run is as wide as the first block; a later block leaves it",
       {"@@CHARSOTP(=)", "@{ab}@", "@{abcd}@", "@@CHARSOTU(-)"},
       "",
       lines({"==", "ab", "abcd", "----", ""})},
      {"top run and block on one line", {"@@CHARSOTP(=) @{abc}@"}, "", lines({"=== abc", ""})},
      {"the caption is data: directives and markers in it are written as they stand",
       {"@@CHARSOTP(=)", "@{@@TABLENAME}@", "@@CHARSOTU(-)"},
       "}@ @@NOTVISIBLE (@@CHARSOTU)",
       lines({rep("=", 28), "}@ @@NOTVISIBLE (@@CHARSOTU)", rep("-", 28), ""})},
      {"a caption as a fill is read as text, not as [sign number]",
       {"@@CHARSOTP(@@TABLENAME)", "@{ab}@"},
       "[+",
       lines({"[+[+", "ab", ""})},
      {"only the first @@TABLENAME of a line is replaced",
       {"@@TABLENAME @@TABLENAME"},
       "t",
       lines({"t @@TABLENAME", ""})},
      {"insertions stop at 255; a block cut there ends with the line",
       {"| @{@@TABLENAME}@ |", "@@CHARSOTU(-)"},
       cap255,
       lines({"| " + cap255.substr(0, 251), rep("-", 251), ""})},
  };
  for (const auto& c : cases) {
    // Starts at a value that is neither of the two results tested here, so a result that was not
    // passed back shows up.
    int32_t result = -1;
    EXPECT_EQ(to_file(store_of(c.block), c.caption, &result), c.want) << c.name;
    EXPECT_EQ(result, 0) << c.name;
  }
}

// With an empty store even the extra line at the end is left out, and the result is 1 instead of
// 0.
TEST(ExpandTemplate, NoBlockWritesNothing) {
  int32_t result = -1;
  EXPECT_EQ(to_file(TemplateStore{}, kCaption, &result), "");
  EXPECT_EQ(result, 1);
}

// Malformed directives are found before anything is written, so those cases leave an empty report.
// A run that still has no width is found only while writing, when the lines in front of it are
// already out. "String" counts the lines of the block from 1.
TEST(ExpandTemplate, Errors) {
  struct {
    std::vector<std::string> block;
    std::string message;
    std::string written;  // before a second-pass error
  } cases[] = {
      {{"@@CHARSOTP(=", "@{a}@"}, "Template ERROR : \")\" expected, but not found\nString : 1", ""},
      {{"@{a}@", "x", "@@CHARSOTU(="},
       "Template ERROR : \")\" expected, but not found\nString : 3",
       ""},
      {{"@@CHARSOTP(=[+x])"}, "Template ERROR : Coudn`t translate parameters. String : 1", ""},
      {{"@{a}@", "@@CHARSOTU(==[+1])"},
       "Template ERROR : Coudn`t translate parameters. String : 2",
       ""},
      {{"@@CHARSOTP(=[])"}, "Template ERROR : Coudn`t translate parameters. String : 1", ""},
      {{"@@CHARSOTP(=[+1)"}, "Template ERROR : Coudn`t translate parameters. String : 1", ""},
      {{"@@INSCHAR<<*,five>>"}, "Template ERROR : Coudn`t translate parameters. String : 1", ""},
      {{"@@INSCHAR<<,5>>"}, "Template ERROR : Coudn`t translate parameters. String : 1", ""},
      {{"a", "@{abc"}, "Template ERROR : \"}@\" expected, but not found\nString : 2", ""},
      {{"@@CHARSOTU(=)", "@{a}@"},
       "Template ERROR: CharsOTU have been called, but block not detected\nString : 1",
       ""},
      {{"@@INSCHAR<<*>>"},
       "Template ERROR : Not enough actual parameters in @@InsChar\nString : 1",
       ""},
      {{"@@INSCHAR<<*,5"}, "Template ERROR : \">>\" expected, but not found\nString : 1", ""},
      {{"first", "@{a}@", "@@CHARSOTU(=)@@CHARSOTU(=)", "last"},
       "Template ERROR : CharsOTU have been called, but not compiled",
       "first\r\na\r\n"},
      {{"first", "@@PUTEMPTY", "@@CHARSOTP(=)"},
       "Template ERROR : CharsOTP have been called, but not compiled",
       "first\r\n\r\n"},
  };
  for (const auto& c : cases) {
    fs::path p = scratch();
    {
      // The file object lives in this scope only, so that it is gone on both paths, error or not,
      // before the report is compared below.
      ReportFile f;
      ASSERT_TRUE(f.create(ShortStr(p.string())));
      try {
        expand_template(f, store_of(c.block), "");
        // Reached only when the expander returns normally; the error is expected to skip it.
        ADD_FAILURE() << "no error for " << c.message;
      } catch (const TemplateError& e) {
        EXPECT_EQ(e.message(), c.message);
      }
    }
    EXPECT_EQ(read_back(p), c.written) << c.message;
  }
}

// The boundary ends the process with 101; the report file the call had open
// is closed by then, so the lines before the error are in it.
TEST(ExpandTemplate, BoundaryEndsTheProcessAfterClosingTheReportFile) {
  // Taken outside the call because the parent process needs the path too: the child writes the
  // report and the parent reads it after the child has ended.
  fs::path p = scratch();
  auto call = [&] {
    abi::ending_on_template_error([&] {
      // Declared inside the inner lambda, so that the error passing out of it destroys the file
      // object first. Held outside, it would still be open when the process ends.
      ReportFile f;
      f.create(ShortStr(p.string()));
      // The first line is good and the second has a top run without any block to measure, so the
      // error comes after "kept" has been written.
      write_caption_box(f, store_of({"kept", "@@CHARSOTP(=)"}), "");
    });
  };
  EXPECT_EXIT(call(), ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(read_back(p), "kept\r\n");
}

// A handle the writes go to, one write per line checked by a packet socket.
class Packets {
 public:
  // This socket type keeps message boundaries: a line sent in two writes arrives as two entries,
  // which a pipe or a plain file would not show.
  Packets() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd_), 0); }
  ~Packets() {
    ::close(fd_[0]);
    ::close(fd_[1]);
  }
  // Lent to the writer under test; both ends stay owned by this object and are closed with it.
  platform::Handle handle() const { return fd_[0]; }
  // Takes out what has been queued so far, so a second call returns only what was written after
  // the first.
  std::vector<std::string> writes() {
    std::vector<std::string> got;
    char buf[1024];
    // Without MSG_DONTWAIT the call would block once the queue is empty; with it recv returns -1
    // and the loop ends. A message longer than the buffer would be cut, but the lines expected
    // here are at most 81 bytes with their line end.
    for (ssize_t n; (n = ::recv(fd_[1], buf, sizeof buf, MSG_DONTWAIT)) > 0;)
      got.emplace_back(buf, static_cast<size_t>(n));
    return got;
  }

 private:
  int fd_[2];
};

// The size test comes first because the subtraction is unsigned and would wrap for a string longer
// than w.
std::string padded(const std::string& s, size_t w) {
  return s.size() >= w ? s : s + blanks(static_cast<int>(w - s.size()));
}

// Unlike the report file, the handle gets centred lines filled with blanks up to column 79: 31 +
// 18 + 30. The right-aligned line reaches 79 by its 78 leading blanks. Left-aligned lines are not
// filled, and that includes the extra line, as left alignment is in force at the end.
TEST(ExpandTemplate, HandleFormOneWritePerLine) {
  Packets p;
  std::vector<std::string> block = {"@@ALIGNCENTER", kBox[0], kBox[1],       kBox[2],
                                    "@@ALIGNRIGHT",  "r",     "@@ALIGNLEFT", "l"};
  EXPECT_EQ(expand_template(p.handle(), store_of(block), kCaption), 0);
  auto centred79 = [](const std::string& s) { return padded(blanks(31) + s, 79) + "\r\n"; };
  EXPECT_EQ(p.writes(),
            (std::vector<std::string>{centred79(kTop), centred79(kMid), centred79(kBottom),
                                      blanks(78) + "r\r\n", "l\r\n", "\r\n"}));
}

// The box of "Busy histogram": four lines of 19 characters after 30 blanks.
const std::vector<std::string> kBusyBox = {
    "\xDA" + rep(H, 16) + "\xBF ",
    "\xB3 Busy histogram \xB3\xDE",
    "\xC0" + rep(H, 16) + "\xD9\xDE",
    "  " + rep("\xDF", 17),
};

TEST(CaptionBox, WithoutATemplate) {
  struct {
    std::string caption;
    std::vector<std::string> box;
    // Follows the rounding in centred: the box of 19 gets 40 - 10 = 30, as 9.5 goes to the even
    // 10, and the box of 5 gets 40 - 2 = 38.
    int indent;
  } cases[] = {
      {kCaption, kBusyBox, 30},
      {"", {"\xDA\xC4\xC4\xBF ", "\xB3  \xB3\xDE", "\xC0\xC4\xC4\xD9\xDE", "  \xDF\xDF\xDF"}, 38},
  };
  for (const auto& c : cases) {
    fs::path path = scratch();
    {
      ReportFile f;
      ASSERT_TRUE(f.create(ShortStr(path.string())));
      write_caption_box(f, TemplateStore{}, c.caption);
    }
    // The box stands between two empty lines, one in front and one behind.
    std::string want = "\r\n";
    for (const auto& l : c.box) want += blanks(c.indent) + l + "\r\n";
    EXPECT_EQ(read_back(path), want + "\r\n") << c.caption;

    // The same box through a handle: one write per line, with the box lines filled to 79 and the
    // empty lines left bare.
    Packets p;
    write_plugin_caption(p.handle(), TemplateStore{}, c.caption);
    std::vector<std::string> writes = {"\r\n"};
    for (const auto& l : c.box) writes.push_back(padded(blanks(c.indent) + l, 79) + "\r\n");
    writes.push_back("\r\n");
    EXPECT_EQ(p.writes(), writes) << c.caption;
  }
}

// Neither the drawn box nor the empty line in front of it appears; the empty line at the end is
// the expander's own.
TEST(CaptionBox, ATemplateReplacesTheBox) {
  fs::path path = scratch();
  {
    ReportFile f;
    ASSERT_TRUE(f.create(ShortStr(path.string())));
    write_caption_box(f, store_of(kBox), kCaption);
  }
  EXPECT_EQ(read_back(path), lines({kTop, kMid, kBottom, ""}));
}

}  // namespace
}  // namespace dodove

namespace dodove {
namespace {

// Blocks put together from the pieces of the directives, in every order:
// a malformed one raises TemplateError and nothing else, and none reads or
// writes outside its lines (the sanitizer build checks that).
TEST(ExpandTemplate, ArbitraryBlocksOnlyEverRaiseTemplateError) {
  const char* pieces[] = {"@@TABLENAME",
                          "@@CHARSOTP",
                          "@@CHARSOTU",
                          "@@INSCHAR",
                          "@{",
                          "}@",
                          "(",
                          ")",
                          "[",
                          "]",
                          "<<",
                          ">>",
                          ",",
                          "+",
                          "-",
                          "7",
                          "300",
                          "x",
                          " ",
                          "@@ALIGNCENTER",
                          "@@ALIGNRIGHT",
                          "@@NOTVISIBLE",
                          "@@PUTEMPTY",
                          "\xC4"};
  const int n = static_cast<int>(sizeof pieces / sizeof *pieces);
  int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  // A fixed seed makes every run build the same blocks, so a failing round can be repeated.
  uint32_t seed = 12345;
  // A linear congruential generator that relies on unsigned wrap-around. Its low bits repeat with
  // short periods, so only the upper 16 are used, giving 0 to 65535.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  int malformed = 0;
  for (int round = 0; round < 5000; ++round) {
    TemplateStore t;
    // At least one line, so the early return for an empty store is never what is tested here.
    t.line_count = static_cast<int32_t>(1 + next() % TemplateStore::kMaxLines);
    for (int i = 0; i < t.line_count; ++i) {
      ShortStr& line = t.lines[static_cast<size_t>(i)];
      // Takes 0 to 11 pieces of at most 13 characters, so a line starts with 143 at most. Only
      // insertions, such as a long caption or a count of 300, can push it to the 255 limit.
      for (int k = static_cast<int>(next() % 12); k > 0; --k) line.append(pieces[next() % n]);
    }
    // Lengths 0 to 255, from no caption to one that fills a whole line.
    std::string caption(next() % 256, 'c');
    // Only TemplateError is caught; an exception of another type leaves the test body and fails
    // the test.
    try {
      expand_template(null, t, caption);
    } catch (const TemplateError&) {
      ++malformed;
    }
  }
  ::close(null);
  // Both bounds matter: if no block or every block were malformed, one of the two paths through
  // the expander would go untested.
  EXPECT_GT(malformed, 0);
  EXPECT_LT(malformed, 5000);
}

}  // namespace
}  // namespace dodove
