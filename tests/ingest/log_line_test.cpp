/*
 * Tests the log readers in two ways. Tables of hand-written cases fix the expected result for
 * prefixes, cleaned text and file names; then seeded random input goes through the quick functions
 * and their counterparts in plain::, or std::string_view::rfind for searches, and the results are
 * compared. RandomLines supplies that input from sample logs and feeds each line it returns into
 * later ones, so the order of calls decides what comes next. PrefixParser also carries state from
 * line to line, which is why one parser serves the whole run.
 */
#include "log_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plain_parsers.h"
#include "text.h"

namespace ingest {
namespace {

TEST(Prefix, TakesEveryMarkAndRefusesMalformedLines) {
  // The defaults let a refused case give just its line and false; the other fields are read for
  // accepted lines only.
  struct Case {
    const char* line;
    bool ok;
    char mark = 0;
    int month = 0;
    uint64_t pid = 0;
    const char* message = "";
  };
  const Case cases[] = {
      {"+ 14 Oct 08:02:11 [4242] call to 2:4601/12@fidonet", true, '+', 10, 4242,
       "call to 2:4601/12@fidonet"},
      {"  01 Jan 00:00:00 [1] BEGIN, binkd/1.1a-115/Linux", true, ' ', 1, 1,
       "BEGIN, binkd/1.1a-115/Linux"},
      {"- 31 Dec 23:59:60 [77] SYS x", true, '-', 12, 77, "SYS x"},
      {"? 02 Feb 10:00:00 [9] ", true, '?', 2, 9, ""},
      {"! 02 Feb 10:00:00 [9] got signal #15.", true, '!', 2, 9, "got signal #15."},
      {"* 14 Oct 08:02:11 [4242] x", false},  // unknown mark
      {"+ 14 Okt 08:02:11 [4242] x", false},  // month not English
      {"+ 14 Oct 24:02:11 [4242] x", false},  // hour
      {"+ 00 Oct 08:02:11 [4242] x", false},  // day
      {"+ 14 Oct 08:02:11 [42x2] x", false},  // pid
      {"+ 14 Oct 08:02:11 [] x", false},      // no pid
      {"+ 14 Oct 08:02:11 [4242]x", false},   // no blank after the pid
      {"+ 14 Oct 08:02 [4242] x", false},     // console form, no seconds
      {"+ 14 Oct 08:02:11", false},           // cut short
      {"", false},
  };
  // A wrong verdict ends the test at once, since the fields would then mean nothing. Day and time
  // are not compared here; expect_same_prefix does that for the random lines.
  for (const auto& c : cases) {
    Prefix p;
    ASSERT_EQ(parse_prefix(c.line, p), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(p.mark, c.mark) << c.line;
    EXPECT_EQ(p.month, c.month) << c.line;
    EXPECT_EQ(p.pid, c.pid) << c.line;
    EXPECT_EQ(p.message, c.message) << c.line;
  }
}

TEST(CleanText, DecodesEscapesAndKeepsDataFileLinesWhole) {
  struct Case {
    std::string in, out;
  };
  // The doubled backslash puts a literal backslash in the input, so the escape is decoded by
  // clean_text and not by the compiler. An escape takes exactly two hex digits: in \x0ab the byte
  // is 0a, which becomes '?', and the b stays as text.
  const Case cases[] = {
      {"Lakeside Relay", "Lakeside Relay"},
      {"minutes\\x202024", "minutes 2024"},
      {"back\\x5cslash", "back\\slash"},
      {"a\\x0d\\x0ab", "a??b"},      // CR LF would end the line
      {"eof\\x1amark", "eof?mark"},  // byte 26 ends the library's files
      {std::string("raw\rcr\ttab", 10), "raw?cr?tab"},
      {"\\x4", "\\x4"},  // a cut escape stays as it is
      {"\\xzz", "\\xzz"},
      {"\x8e\xa0\xe1", "\x8e\xa0\xe1"},  // 8-bit bytes pass through
  };
  std::string out;
  // The cases share one output string, so clean_text has to replace its old content; if it
  // appended, the second case would fail.
  for (const auto& c : cases) {
    clean_text(c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
  clean_text(std::string(300, 'x'), out);
  EXPECT_EQ(out.size(), 255u);
}

TEST(FileClass, ByName) {
  struct Case {
    const char* name;
    bool bso;
    FileClass want;
  };
  // The flag matters for .out, which is netmail with it and a plain file without it. Only the last
  // extension counts, so archive.pkt.gz is no packet.
  const Case cases[] = {
      {"6a7b8c9d.pkt", false, kNetmail},
      {"6A7B8C9D.PKT", false, kNetmail},
      {"13ac0034.out", true, kNetmail},
      {"13ac0034.hut", true, kNetmail},
      {"13ac0034.out", false, kFile},
      {"13ac0034.su0", false, kEchomail},
      {"13ac0034.MOA", false, kEchomail},
      {"13ac0034.we9", false, kEchomail},
      {"13ac0034.sa_", false, kFile},
      {"area1.tic", false, kTic},
      {"AREA1.TIC", false, kTic},
      {"6a7b8c9d.req", false, kFile},
      {"nodelist.zip", false, kFile},
      {"README", false, kFile},
      {"x.pk", false, kFile},
      {"archive.pkt.gz", false, kFile},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_file(c.name, c.bso), c.want) << c.name;
}

// Lines like binkd's, and the same cut, grown and with bytes changed: the
// quick parsers must agree with the plain ones on each.
class RandomLines {
 public:
  explicit RandomLines(unsigned seed) : rng_(seed) {
    for (const char* name : {"/binkd.log", "/binkd-0.9.log", "/binkd-1.0.log",
                             "/binkd-charsets.log", "/binkd-console.txt"}) {
      // Binary mode keeps the bytes as they are, including a CR before the line end. A file that
      // does not open adds no lines, but at least one seed is needed, because line() picks from
      // the list.
      std::ifstream f(std::string(INGEST_LOGS) + name, std::ios::binary);
      for (std::string l; std::getline(f, l);) seeds_.push_back(l);
    }
  }
  // Gives 0 to n - 1; n must be at least 1, or the distribution's range is invalid.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  char one_of(std::string_view letters) {
    return letters[static_cast<size_t>(pick(static_cast<int>(letters.size())))];
  }
  std::string line() {
    std::string l;
    switch (pick(4)) {
      case 0:
        l = seeds_[static_cast<size_t>(pick(static_cast<int>(seeds_.size())))];
        break;
      case 1: {  // a prefix of any shape, with a pid of any length
        static const char* kMonths[] = {"Jan", "Feb", "Dec", "Okt", "jan", "Ja"};
        char b[64];
        // Each range runs a little past the valid one, such as days 0 to 33 and hours 0 to 25, so
        // both good and bad values turn up near the limits.
        std::snprintf(b, sizeof b, "%c %02d %s %02d:%02d:%02d [", one_of(" +-?!*"), pick(34),
                      kMonths[pick(6)], pick(26), pick(62), pick(62));
        l = b;
        // Up to 22 digits, while the largest 64-bit number has 20, so empty and overflowing pids
        // occur too.
        for (int n = pick(23); n > 0; --n) l += static_cast<char>('0' + pick(10));
        l += pick(8) ? "] " : "]";
        l += seeds_[static_cast<size_t>(pick(static_cast<int>(seeds_.size())))].substr(0, 30);
        break;
      }
      case 2:  // the line before with another pid or message: the same stamp
        // The stamp up to and including '[' is 19 characters, and 0 to 7 more of the old line are
        // kept. From "+ 14 Oct 08:02:11 [4242] x" with 3 more and the number 57 comes "+ 14 Oct
        // 08:02:11 [42457] x".
        l = last_.substr(0, std::min<size_t>(last_.size(), 19 + static_cast<size_t>(pick(8)))) +
            std::to_string(pick(100000)) + "] x";
        break;
      default:
        for (int n = pick(40); n > 0; --n) l += static_cast<char>(pick(256));
    }
    // At most two changes. A cut at 0 empties the line, and the loop must then stop because
    // pick(0) is not allowed.
    for (int n = pick(3); n > 0 && !l.empty(); --n) {
      size_t at = static_cast<size_t>(pick(static_cast<int>(l.size())));
      switch (pick(4)) {
        case 0:
          l[at] = static_cast<char>(pick(256));
          break;
        case 1:
          l.resize(at);
          break;
        case 2:
          l.insert(at, 1, one_of(" 0123456789[]:@./\\x("));
          break;
        default:
          break;  // as it is
      }
    }
    // The changed line is stored, so damage done here can carry over into the next line built from
    // it.
    return last_ = l;
  }

 private:
  std::mt19937 rng_;
  std::vector<std::string> seeds_;
  std::string last_ = "+ 14 Oct 08:02:11 [4242] x";
};

void expect_same_prefix(bool ok, const Prefix& got, bool want_ok, const Prefix& want,
                        const std::string& line) {
  // ASSERT_EQ leaves only this helper, so the caller's loop goes on. After a refusal the fields
  // are not compared.
  ASSERT_EQ(ok, want_ok) << line;
  if (!ok) return;
  EXPECT_EQ(got.mark, want.mark) << line;
  EXPECT_EQ(got.day, want.day) << line;
  EXPECT_EQ(got.month, want.month) << line;
  EXPECT_EQ(got.hour, want.hour) << line;
  EXPECT_EQ(got.minute, want.minute) << line;
  EXPECT_EQ(got.second, want.second) << line;
  EXPECT_EQ(got.pid, want.pid) << line;
  EXPECT_EQ(got.message, want.message) << line;
}

TEST(QuickParsers, PrefixAgreesWithThePlainParserLineByLine) {
  RandomLines lines(1);
  PrefixParser parser;
  int taken = 0, repeated = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string l = lines.line();
    Prefix want, alone, got;
    bool want_ok = plain::parse_prefix(l, want);
    // The result is passed by reference, so it is read after the call has filled it, in whatever
    // order the arguments are evaluated.
    expect_same_prefix(parse_prefix(l, alone), alone, want_ok, want, l);
    expect_same_prefix(parser.parse(l, got), got, want_ok, want, l);
    taken += want_ok;
    // same_stamp() is asked right after parse(), while it still refers to this line.
    repeated += want_ok && parser.same_stamp();
  }
  // The random lines reach both paths of the parser.
  EXPECT_GT(taken, 20000);
  EXPECT_GT(repeated, 5000);
}

TEST(QuickParsers, AddressesTextsAndSearchesAgreeWithThePlainOnes) {
  RandomLines lines(2);
  std::mt19937 rng(3);
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // Values on both sides of the 32-bit limit, and small values written with many leading zeros,
  // where counting digits alone would mislead.
  const std::string numbers[] = {
      "0", "2", "5020", "4294967295", "4294967296", "0000000000000000001", "00000000000000000001"};
  for (int i = 0; i < 100000; ++i) {
    // Addresses: numbers and separators in any order, and the lines' words.
    std::string a;
    for (size_t n = pick(8); n > 0; --n)
      a +=
          pick(2) ? numbers[pick(std::size(numbers))] : std::string(1, lines.one_of(":/.@ fx\\\t"));
    std::string l = lines.line();
    // The third text is the line without its first characters; min keeps the start within the
    // line, as substr throws beyond the end.
    for (const std::string& text : {a, l, l.substr(std::min(l.size(), pick(40)))}) {
      ftn::Address got, want;
      std::string_view got_domain, want_domain;
      bool ok = plain::parse_address(text, want, want_domain);
      ASSERT_EQ(ftn::parse_address(text, got, &got_domain), ok) << text;
      if (ok) {
        EXPECT_EQ(got, want) << text;
        EXPECT_EQ(got_domain, want_domain) << text;
      }
      std::string cleaned, plain_cleaned;
      clean_text(text, cleaned);
      plain::clean_text(text, plain_cleaned);
      EXPECT_EQ(cleaned, plain_cleaned) << text;
    }
    // Searches from the right, over texts of a few letters and any length.
    std::string t;
    for (size_t n = pick(90); n > 0; --n) t += lines.one_of(" (as,S/R:x");
    for (std::string_view needle : {" (", " as ", ", S/R: ", ", ", "x", "", " ((((((((((((((((("}) {
      // Two times in three the search starts at the end. Otherwise the start is 0 to 99, which can
      // lie past the text's at most 89 characters.
      size_t pos = pick(3) ? std::string_view::npos : pick(100);
      EXPECT_EQ(rfind_text(t, needle, pos), std::string_view(t).rfind(needle, pos))
          << '"' << t << "\" " << needle << ' ' << pos;
    }
  }
  // Far longer than the 255 bytes clean_text keeps, so both versions must cut at the same place.
  std::string long_text(1000, 'a');
  long_text += "\x41";
  std::string cleaned, plain_cleaned;
  clean_text(long_text, cleaned);
  plain::clean_text(long_text, plain_cleaned);
  EXPECT_EQ(cleaned, plain_cleaned);
}

}  // namespace
}  // namespace ingest
