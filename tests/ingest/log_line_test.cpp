#include "log_line.h"

#include <gtest/gtest.h>

namespace ingest {
namespace {

TEST(Prefix, TakesEveryMarkAndRefusesMalformedLines) {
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

TEST(LocalTime, CountsOverMidnightAndTheYearsEnd) {
  LocalTime a{2026, 12, 31, 23, 52, 0}, b{2027, 1, 1, 0, 7, 0};
  EXPECT_EQ(b.seconds() - a.seconds(), 15 * 60);
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2024, 3, 1) - days_from_civil(2024, 2, 28), 2);  // leap year
  EXPECT_EQ(day_of_week(days_from_civil(2026, 12, 24)), 4);                  // a Thursday
  EXPECT_EQ(stamp_text(LocalTime{2024, 10, 4, 8, 2, 11}), "04 Oct 2024 08:02:11");
}

TEST(Address, ParsesBinkdsFormAndDropsTheDomain) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t zone = 0, net = 0, node = 0, point = 0;
  };
  const Case cases[] = {
      {"2:4601/12@fidonet", true, 2, 4601, 12, 0},
      {"2:4601/55.1@fidonet", true, 2, 4601, 55, 1},
      {"21:1/100", true, 21, 1, 100, 0},
      {"2:4601@fidonet", false},
      {"2/4601:12", false},
      {"2:4601/12@", false},
      {"x:1/2", false},
      {"2:1/2.", false},
  };
  for (const auto& c : cases) {
    FtnAddress a;
    ASSERT_EQ(parse_ftn_address(c.text, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.zone, c.zone);
    EXPECT_EQ(a.net, c.net);
    EXPECT_EQ(a.node, c.node);
    EXPECT_EQ(a.point, c.point);
  }
  EXPECT_EQ(address_text("2:4601/55.1@fidonet", false), "2:4601/55.1");
  EXPECT_EQ(address_text("2:4601/55.1@fidonet", true), "2:4601/55.1@fidonet");
}

TEST(CleanText, DecodesEscapesAndKeepsDataFileLinesWhole) {
  struct Case {
    std::string in, out;
  };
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

}  // namespace
}  // namespace ingest
