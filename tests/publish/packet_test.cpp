#include "packet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "packet_file.h"
#include "packet_reader.h"
#include "packet_split.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

using packet_test::as_message_text;
using packet_test::read_packet;
using packet_test::u16;
using support::read_file;

// Ends in a slash because file names are appended to it directly.
const std::string kGolden = std::string(INGEST_LOGS) + "/../../golden/expected/";

TEST(PacketAddress, ParsesZoneNetNodeAndPoint) {
  struct Case {
    const char* text;
    std::optional<FtnAddress> want;
  };
  const Case cases[] = {
      {"2:5020/1", FtnAddress{2, 5020, 1, 0}},
      {"2:5020/1.7", FtnAddress{2, 5020, 1, 7}},
      {"1:0/0", FtnAddress{1, 0, 0, 0}},
      {"65535:65535/65535.65535", FtnAddress{65535, 65535, 65535, 65535}},
      {"2:5020/1.0", FtnAddress{2, 5020, 1, 0}},
      {"0:5020/1", std::nullopt},
      {"2:5020/65536", std::nullopt},
      {"2:5020", std::nullopt},
      {"5020/1", std::nullopt},
      {"2:5020/1.", std::nullopt},
      {"2:5020/1.2.3", std::nullopt},
      {"2:5020/1@fidonet", std::nullopt},
      {" 2:5020/1", std::nullopt},
      {"2:5020/1 ", std::nullopt},
      {"+2:5020/1", std::nullopt},
      {"2::5020/1", std::nullopt},
      {"002:5020/000001", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(packet_address(c.text), c.want) << c.text;
  EXPECT_EQ(to_string(FtnAddress{2, 5020, 1, 0}), "2:5020/1");
  EXPECT_EQ(to_string(FtnAddress{2, 5020, 1, 7}), "2:5020/1.7");
}

// Each number differs from its neighbours where possible, so two swapped fields show. The month is
// stored from zero: December, 12 in LocalTime, is expected as 11 at offset 6. Both zones appear
// twice, at 34 and 36 and again at 46 and 48.
TEST(PacketHeader, EveryFieldWhereTheLayoutPutsIt) {
  PacketHeader h;
  h.orig = {2, 5020, 1, 7};
  h.dest = {3, 633, 5, 9};
  h.time = LocalTime{2026, 12, 24, 19, 5, 36, 60};
  h.password = "SECRET";
  h.revision_major = 27;
  h.revision_minor = 4;
  const std::string b = packet_header(h);
  ASSERT_EQ(b.size(), 58u);
  struct Field {
    size_t at;
    uint16_t want;
  } fields[] = {
      {0, 1},   {2, 5},       {4, 2026},    {6, 11},    {8, 24},   {10, 19}, {12, 5},
      {14, 36}, {16, 0},      {18, 2},      {20, 5020}, {22, 633}, {34, 2},  {36, 3},
      {38, 0},  {40, 0x0100}, {44, 0x0001}, {46, 2},    {48, 3},   {50, 7},  {52, 9},
  };
  for (const auto& f : fields) EXPECT_EQ(u16(b, f.at), f.want) << "offset " << f.at;
  // The 16-bit product code is not stored in one piece: its low byte is at 24 and its high byte at
  // 42, with the revision bytes right after each, at 25 and 43.
  EXPECT_EQ(static_cast<unsigned char>(b[24]), kProductCode & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(b[42]), kProductCode >> 8);
  EXPECT_EQ(b[25], 27);
  EXPECT_EQ(b[43], 4);
  // The explicit length of 8 keeps the two padding NULs in the expected string; without it the
  // string would end after SECRET.
  EXPECT_EQ(b.substr(26, 8), std::string("SECRET\0\0", 8));
  EXPECT_EQ(b.substr(54, 4), std::string(4, '\0'));
  // No password: eight zero bytes; a full one: no NUL at all.
  h.password.clear();
  EXPECT_EQ(packet_header(h).substr(26, 8), std::string(8, '\0'));
  h.password = "12345678";
  EXPECT_EQ(packet_header(h).substr(26, 8), "12345678");
}

// The source and subject are longer than their fields on purpose: 40 letters must come back as 35
// and 80 as 71, since read_packet refuses a longer text and the reader would then return nothing.
TEST(PackedMessage, FixedFieldsDateAndNamesCutToTheirFields) {
  MessageHeader m;
  m.orig = {2, 5020, 1, 0};
  m.dest = {2, 463, 68, 0};
  m.time = LocalTime{2026, 3, 4, 9, 5, 7, 0};
  m.to = "All";
  m.from = std::string(40, 'f');
  m.subject = std::string(80, 's');
  // Seven bytes: four of text, the NUL that ends it, and the two zero bytes that end the packet.
  // The length is given because a plain literal would stop at the first NUL.
  const std::string b = packed_message_header(m) + std::string("text\0\0\0", 7);
  // The packet reader wants the whole packet: a header and the end mark.
  auto p = read_packet(std::string(58, '\0') + b);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->messages.size(), 1u);
  const auto& r = p->messages[0];
  EXPECT_EQ(u16(b, 0), 2);
  EXPECT_EQ(r.orig_node, 1);
  EXPECT_EQ(r.dest_node, 68);
  EXPECT_EQ(r.orig_net, 5020);
  EXPECT_EQ(r.dest_net, 463);
  EXPECT_EQ(r.attribute, 0);
  EXPECT_EQ(r.cost, 0);
  // Nineteen characters, which with the closing NUL fill the 20-byte date field exactly. The day
  // is padded with a zero, the year has two digits, and two blanks stand before the time.
  EXPECT_EQ(r.date, "04 Mar 26  09:05:07");
  EXPECT_EQ(r.to, "All");
  EXPECT_EQ(r.from, std::string(35, 'f'));
  EXPECT_EQ(r.subject, std::string(71, 's'));
  EXPECT_EQ(r.text, "text");
}

// A positive offset is written without a sign and a negative one with a minus. Minutes are split
// into hours and minutes by size, not by flooring: -210 is 3 h 30 min behind, so -0330.
TEST(MessageText, TzutcSubjectsAndOriginLine) {
  EXPECT_EQ(tzutc_value(60), "0100");
  EXPECT_EQ(tzutc_value(-300), "-0500");
  EXPECT_EQ(tzutc_value(0), "0000");
  EXPECT_EQ(tzutc_value(345), "0545");
  EXPECT_EQ(tzutc_value(-210), "-0330");

  EXPECT_EQ(part_subject("binkd statistics", 1, 1), "binkd statistics");
  EXPECT_EQ(part_subject("binkd statistics", 2, 3), "binkd statistics [2/3]");
  const std::string long_subject(80, 'x');
  EXPECT_EQ(part_subject(long_subject, 1, 1), std::string(71, 'x'));
  // The part number has to survive the cut, so the subject gives way: " [12/12]" takes 8 of the 71
  // characters and leaves 63 for the text.
  EXPECT_EQ(part_subject(long_subject, 12, 12), std::string(63, 'x') + " [12/12]");

  const FtnAddress a{2, 5020, 1, 0};
  EXPECT_EQ(origin_line("Test node", a), " * Origin: Test node (2:5020/1)");
  // Cut to 79, the address kept whole, no blank left before it.
  std::string text = std::string(54, 'o') + "      tail that is cut";
  // The prefix and the address with its blank take 11 characters each, leaving 57 of 79 for the
  // text. Those 57 are 54 letters and 3 blanks; the blanks are dropped, so the line has 54 + 22 =
  // 76.
  std::string line = origin_line(text, a);
  EXPECT_EQ(line.size(), 76u);
  EXPECT_EQ(line, " * Origin: " + std::string(54, 'o') + " (2:5020/1)");
  line = origin_line(std::string(100, 'o'), FtnAddress{65535, 65535, 65535, 65535});
  // The longest address takes 26 characters with its blank and brackets, so 42 letters of the text
  // remain and the line is filled to 79.
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(line.size() - 26), " (65535:65535/65535.65535)");
}

TEST(MessageText, EchoHeadAndTail) {
  EchoFrame f{"BINKD.STAT", {2, 5020, 1, 3}, "dodove 27.0.0", "CP866 2", "Test node", -300};
  // The serial is printed as eight lowercase hex digits after the address, point included. The
  // literal is split before CHRS because C is a hex digit and would otherwise be read as part of
  // the \x01 escape.
  EXPECT_EQ(echo_head(f, 0x2d6d0000),
            "AREA:BINKD.STAT\r"
            "\x01MSGID: 2:5020/1.3 2d6d0000\r"
            "\x01PID: dodove 27.0.0\r"
            "\x01TZUTC: -0500\r"
            "\x01"
            "CHRS: CP866 2\r");
  // The length 53 counts the final NUL: 18 bytes for the tear line, 34 for the origin line, each
  // with its CR, and the NUL that ends the message text.
  EXPECT_EQ(echo_tail(f),
            std::string("--- dodove 27.0.0\r * Origin: Test node (2:5020/1.3)\r\0", 53));
}

// ---- Where a report is cut ----

// Code-page-437 glyphs, for the cases below.
#define TL "\xC9"  // ╔
#define BL "\xC8"  // ╚
#define DV "\xBA"  // ║
#define DH "\xCD"  // ═
#define SV "\xB3"  // │
#define ST "\xC2"  // ┬
#define SB "\xC1"  // ┴
#define LT "\xC3"  // ├
#define SH "\xC4"  // ─
#define LO "\xDC"  // ▄
#define UP "\xDF"  // ▀
#define FB "\xDB"  // █

// Each case is a pair of neighbouring lines, and the answer says whether a new part may begin with
// the lower one. The decision compares strokes column by column, so the blanks in front of a glyph
// are part of the case.
TEST(ReportCuts, OnlyWhereNoTableOrChartIsOpen) {
  struct Case {
    const char* above;
    const char* below;
    bool cut;
  };
  // The glyph macros are string literals, so they join with the text beside them at compile time
  // and a whole line stays a const char*.
  const Case cases[] = {
      // A new table after a table's bottom, after a legend, after blanks.
      {BL DH DH, TL DH DH, true},
      {"  R - Address restriction", TL DH DH, true},
      {"      ", "   " TL DH, true},
      // Inside a table: the left edge runs on.
      {TL DH DH, DV " a", false},
      {DV " a", BL DH DH, false},
      // A top corner has no stroke up: a side above it has ended there.
      {DV "  ", "   " TL DH, true},
      {"   " DV, "   " TL DH, true},
      // A legend, a scale or plain text never starts a block.
      {BL DH DH, "  Legend:", false},
      {"  " LT SH SH, "  0   25%", false},
      // A chart's top tee starts one; its axis lines and bars go on.
      {BL DH DH, "100% " ST, true},
      {"100% " ST, "     " SV FB, false},
      {"     " SV FB, "     " SV FB, false},
      {"     " SV, "     " LT SH SB, false},
      // A caption's lower half blocks start one; the caption stays whole.
      {"0  25%", "   " LO LO LO, true},
      {"   " LO LO LO, "   " FB " Caption " FB, false},
      {"   " FB " Caption " FB, "   " UP UP UP, false},
      {"   " UP UP UP, "        ", false},
      // After an empty line: a heading starts a block, a stroke or a bar
      // goes on with the caption above.
      {"", "   Traffic    Time", true},
      {"", "", true},
      {"", "     " SV, false},
      {"", "0[\xB0\xB0\xB0", false},
      {"", "   " TL DH, true},
      // A horizontal rule alone neither starts nor breaks anything.
      {"", " " SH SH SH, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_cut_between(c.above, c.below), c.cut) << c.above << " / " << c.below;
  // Columns past the widest line looked at are not seen: no cut there.
  std::string wide(kWidestCheckedLine + 1, ' ');
  // Narrow pairs of the same shape allow a cut in the table above, so it is the width alone that
  // forbids it here: first the upper line is too wide, then the corner itself lies past the limit.
  EXPECT_FALSE(may_cut_between(wide, TL DH));
  EXPECT_FALSE(may_cut_between(BL DH, wide + TL));
}

// Joins the message text of the parts in order. One stream serves them all, so copying a part must
// not depend on where the previous copy left the stream. The callback may get the text in pieces
// and therefore appends.
std::string read_all_text(const std::string& report, const std::vector<Part>& parts) {
  std::istringstream in(report);
  std::string text;
  for (const auto& p : parts) copy_part_text(in, p, [&](std::string_view b) { text += b; });
  return text;
}

TEST(ReportCuts, DemoReportAtEveryAllowedCut) {
  const std::string report = read_file(kGolden + "demo_report.txt");
  ASSERT_FALSE(report.empty());
  std::istringstream in(report);
  auto parts = plan_parts(in, 0);
  // One part a table or chart, each with its caption, legend or scale; the
  // summary-i table keeps its two charts, whose shaded captions open no
  // block of their own.
  const std::vector<std::vector<std::string>> want = {
      {"Mailer sessions of the day"},
      {"BBS Call", "Legend:", "T - TCP/IP Session"},
      {"Total BBS calls", "Aborted session"},
      {"Summary time histogram", "Outcoming sessions", "100%"},
      {"Summary session histogram", "100%"},
      {"Averadge DCE Speed line", "15000.00bps"},
      {"\xAF\xAF Summary time histogram", "\xAF\xAF Summary session histogram"},
      {"# - Line number", "B - BBS external call"},
      {"I - Incoming session"},
      {"Mailer"},
      {"Sysop name", "Second AKA"},
      {"Total busy time", "Total transfer, b"},
      {"Traffic", "2:5030/1997"},
      {"Line name", "TCP/IP channel"},
      {"Netmail", "Files & TIC"},
  };
  ASSERT_EQ(parts.size(), want.size());
  uint64_t at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].begin, at) << "part " << i;
    at = parts[i].end;
    std::string part = report.substr(parts[i].begin, parts[i].end - parts[i].begin);
    for (const auto& text : want[i])
      EXPECT_NE(part.find(text), std::string::npos) << "part " << i << " lacks " << text;
  }
  EXPECT_EQ(at, report.size());
  EXPECT_EQ(read_all_text(report, parts), as_message_text(report));
}

// Every line of a framed box, from the line under its top corner to its
// bottom corner: no cut may come before any of them. A corner opens a box
// only with its top line after it: a remote's text in a cell may hold box
// glyphs too.
std::vector<bool> lines_inside_boxes(const std::vector<std::string>& lines) {
  std::vector<bool> inside(lines.size(), false);
  struct Corners {
    char top, line, bottom;
  };
  const Corners corners[] = {{'\xC9', '\xCD', '\xC8'},
                             {'\xDA', '\xC4', '\xC0'},
                             {'\xD5', '\xCD', '\xD4'},
                             {'\xD6', '\xC4', '\xD3'}};
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t col = 0; col + 1 < lines[i].size(); ++col)
      for (auto [top, line, bottom] : corners)
        if (lines[i][col] == top && lines[i][col + 1] == line)
          for (size_t j = i + 1; j < lines.size(); ++j) {
            inside[j] = true;
            if (col < lines[j].size() && lines[j][col] == bottom) break;
          }
  return inside;
}

TEST(ReportCuts, NeverInsideABoxInAnyLibraryReport) {
  size_t files = 0, cuts = 0;
  for (const auto& entry : fs::directory_iterator(kGolden)) {
    if (entry.path().extension() != ".txt") continue;
    const std::string report = read_file(entry.path().string());
    std::vector<std::string> lines;
    std::vector<uint64_t> starts;
    for (size_t at = 0; at < report.size();) {
      size_t end = report.find('\n', at);
      if (end == std::string::npos) end = report.size();
      starts.push_back(at);
      size_t content = end > at && report[end - 1] == '\r' ? end - 1 : end;
      lines.push_back(report.substr(at, content - at));
      at = end + 1;
    }
    auto inside = lines_inside_boxes(lines);
    std::istringstream in(report);
    auto parts = plan_parts(in, 0);
    for (size_t k = 1; k < parts.size(); ++k) {
      size_t line = std::lower_bound(starts.begin(), starts.end(), parts[k].begin) - starts.begin();
      ASSERT_LT(line, lines.size());
      EXPECT_EQ(starts[line], parts[k].begin) << entry.path() << ": a cut inside a line";
      EXPECT_FALSE(inside[line]) << entry.path() << ": a cut inside a box before line " << line;
      ++cuts;
    }
    ++files;
  }
  EXPECT_GT(files, 50u);
  EXPECT_GT(cuts, 50u);
}

TEST(ReportCuts, PartsAsLargeAsTheBudgetAllows) {
  const std::string report = read_file(kGolden + "demo_report.txt");
  std::istringstream all_in(report);
  auto cuts = plan_parts(all_in, 0);
  for (uint64_t budget : {1000u, 2500u, 4000u, 8000u, 20000u}) {
    std::istringstream in(report);
    auto parts = plan_parts(in, budget);
    ASSERT_FALSE(parts.empty());
    for (size_t i = 0; i < parts.size(); ++i) {
      const auto& p = parts[i];
      // Starts at an allowed cut; over budget only when one block is.
      EXPECT_TRUE(
          std::any_of(cuts.begin(), cuts.end(), [&](const Part& c) { return c.begin == p.begin; }));
      bool one_block = std::any_of(cuts.begin(), cuts.end(), [&](const Part& c) {
        return c.begin == p.begin && c.end == p.end;
      });
      EXPECT_EQ(p.oversized, p.text_bytes > budget) << budget << " part " << i;
      if (p.oversized) {
        EXPECT_TRUE(one_block) << budget << " part " << i;
      }
      // Greedy: the next part would not have fitted in this one.
      if (i + 1 < parts.size() && !p.oversized) {
        EXPECT_GT(p.text_bytes + parts[i + 1].text_bytes, budget) << budget << " part " << i;
      }
    }
    EXPECT_EQ(read_all_text(report, parts), as_message_text(report)) << budget;
    if (budget >= 20000) {
      EXPECT_EQ(parts.size(), 1u);
    }
  }
}

// Each line end becomes one CR, whether it was CR LF, LF or a lone CR, and a last line without an
// end gets one. A NUL turns into a blank, because in a packet it would end the message text early.
TEST(ReportCuts, LineEndsAndNulsAsMessageText) {
  struct Case {
    std::string report;
    std::string text;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\rb\r"},
      {"a\nb\n", "a\rb\r"},
      {"a\rb\r", "a\rb\r"},
      {"a\r\r\nb", "a\r\rb\r"},  // a lone CR, then CR LF; the last line gets its CR
      {std::string("a\0b\r\n", 5), "a b\r"},
      {"\r\n\r\n", "\r\r"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.report);
    auto parts = plan_parts(in, 1 << 20);
    ASSERT_EQ(parts.size(), 1u);
    // The size counts the text as written to the message, not the bytes read: "a\r\nb\r\n" is 6
    // bytes in the report but 4 here. Budgets are compared with this number.
    EXPECT_EQ(parts[0].text_bytes, c.text.size());
    EXPECT_EQ(read_all_text(c.report, parts), c.text);
  }
  std::istringstream empty("");
  EXPECT_TRUE(plan_parts(empty, 100).empty());
  // A CR LF split by the reader's buffer is still one line end, and cuts
  // across the buffer's edge land on line starts.
  std::string big;
  while (big.size() < 65520) big += std::string(63, 'x') + "\r\n";
  big += std::string(15, 'x');  // its CR is the buffer's last byte, the LF the next one's first
  big += "\r\n" TL DH "\r\n" BL DH "\r\n" TL DH "\r\n";
  std::istringstream in(big);
  auto parts = plan_parts(in, 0);
  // The plain lines form one part that ends after the LF, at 65537. The first box is two lines of
  // 4 bytes, hence 8 more, and the last top line is the third part.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].end, 65537u);
  EXPECT_EQ(parts[1].end, 65537u + 8u);
  EXPECT_EQ(read_all_text(big, parts), as_message_text(big));
}

// Planning can begin in the middle of a stream, as when a report was appended to an older one. The
// bounds stay offsets from the start of the stream, so the part begins at 12, not 0.
TEST(ReportCuts, FromAnOffset) {
  const std::string old = "old report\r\n";
  const std::string report = old + TL DH "\r\n" BL DH "\r\n";
  std::istringstream in(report);
  auto parts = plan_parts(in, 100, old.size());
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].begin, old.size());
  EXPECT_EQ(read_all_text(report, parts), TL DH "\r" BL DH "\r");
}

// ---- The packet file ----

class PacketFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    posting_.dir = dir_.string();
    posting_.area = "BINKD.STAT";
    posting_.from = {2, 5020, 1, 0};
    posting_.from_name = "dodove";
    posting_.to_name = "All";
    posting_.subject = "Mailer statistics";
    posting_.origin = "Test node";
    posting_.program = "dodove 27.0.0";
    posting_.charset = "CP437 2";
  }
  // The packets and other files, without the folder's serial file.
  std::vector<std::string> files() const {
    std::vector<std::string> names = folder_.names();
    std::erase(names, ".dodove-msgid");
    return names;
  }

  support::TempFolder folder_{"packet-test"};
  const fs::path& dir_ = folder_.dir();
  Posting posting_;
  PostingTime when_{LocalTime{2026, 12, 24, 19, 5, 36, 60}, 0x2d6d0000};
};

TEST_F(PacketFolder, SplitReportIntoOnePacketOfNumberedParts) {
  const std::string report = read_file(kGolden + "demo_report.txt");
  posting_.max_message_bytes = 4000;
  std::istringstream in(report);
  Posted posted = write_packet(in, posting_, when_);
  EXPECT_EQ(files(), std::vector<std::string>{"2d6d0000.pkt"});
  EXPECT_EQ(posted.path, (dir_ / "2d6d0000.pkt").string());
  auto p = read_packet(read_file(posted.path));
  ASSERT_TRUE(p);
  const size_t n = p->messages.size();
  ASSERT_GE(n, 4u);
  ASSERT_EQ(n, posted.parts.size());
  EXPECT_EQ(posted.last_serial, 0x2d6d0000u + n - 1);
  std::string bodies;
  EchoFrame frame{"BINKD.STAT", posting_.from, "dodove 27.0.0", "CP437 2", "Test node", 60};
  for (size_t i = 0; i < n; ++i) {
    const auto& m = p->messages[i];
    EXPECT_EQ(m.subject,
              "Mailer statistics [" + std::to_string(i + 1) + "/" + std::to_string(n) + "]");
    EXPECT_EQ(m.from, "dodove");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.date, "24 Dec 26  19:05:36");
    std::string head = echo_head(frame, 0x2d6d0000u + static_cast<uint32_t>(i));
    std::string tail = echo_tail(frame);
    tail.pop_back();  // the NUL the reader took
    ASSERT_EQ(m.text.substr(0, head.size()), head);
    ASSERT_EQ(m.text.substr(m.text.size() - tail.size()), tail);
    EXPECT_LE(m.text.size() + 1, 4000u) << "message " << i;
    bodies += m.text.substr(head.size(), m.text.size() - head.size() - tail.size());
  }
  EXPECT_EQ(bodies, as_message_text(report));
}

TEST_F(PacketFolder, NewNamesBesideWaitingPackets) {
  std::istringstream a("one\r\n");
  std::istringstream b("two\r\n");
  write_packet(a, posting_, when_);
  Posted second = write_packet(b, posting_, when_);
  EXPECT_EQ(files(), (std::vector<std::string>{"2d6d0000.pkt", "2d6d0001.pkt"}));
  auto p = read_packet(read_file((dir_ / "2d6d0000.pkt").string()));
  ASSERT_TRUE(p);
  EXPECT_NE(p->messages[0].text.find("\rone\r"), std::string::npos);
  EXPECT_EQ(second.path, (dir_ / "2d6d0001.pkt").string());
  // The same moment twice: the second packet's message takes the next serial.
  auto q = read_packet(read_file(second.path));
  ASSERT_TRUE(q);
  EXPECT_NE(q->messages[0].text.find("\r\x01MSGID: 2:5020/1 2d6d0001\r"), std::string::npos);
}

TEST_F(PacketFolder, SerialsFollowTheFolderNotAClockSetBack) {
  // A split report takes three serials; a post whose clock shows an older
  // moment goes on after them, one whose clock is ahead takes the clock's.
  const std::string rule(60, '\xC4');
  std::string report;
  for (int i = 0; i < 3; ++i) report += "\xDA" + rule + "\xBF\r\n\xC0" + rule + "\xD9\r\n";
  posting_.max_message_bytes = 300;
  std::istringstream a(report);
  EXPECT_EQ(write_packet(a, posting_, when_).last_serial, 0x2d6d0002u);
  struct Case {
    uint32_t clock, first;
  } cases[] = {{0x2d6c0000, 0x2d6d0003},
               {0x2d6d0003, 0x2d6d0004},
               {0x2e000000, 0x2e000000},
               {0x2e000000, 0x2e000001}};
  for (const Case& c : cases) {
    std::istringstream b("one\r\n");
    PostingTime t = when_;
    t.serial = c.clock;
    EXPECT_EQ(write_packet(b, posting_, t).last_serial, c.first) << std::hex << c.clock;
  }
  EXPECT_EQ(read_file((dir_ / ".dodove-msgid").string()), "2e000001\n");
}

TEST_F(PacketFolder, NothingLeftWhenNothingCanBeWritten) {
  std::istringstream empty("");
  EXPECT_THROW(write_packet(empty, posting_, when_), std::runtime_error);
  EXPECT_TRUE(files().empty());
  std::istringstream in("text\r\n");
  posting_.dir = (dir_ / "missing").string();
  EXPECT_THROW(write_packet(in, posting_, when_), std::runtime_error);
  EXPECT_THROW(check_writable_folder(posting_.dir), std::runtime_error);
  folder_.write("file", "x");
  EXPECT_THROW(check_writable_folder((dir_ / "file").string()), std::runtime_error);
  check_writable_folder(dir_.string());
  EXPECT_EQ(files(), std::vector<std::string>{"file"});
}

TEST_F(PacketFolder, PacketsWithAPasswordAreForTheTosserAlone) {
  struct stat st {};
  auto written = [&](const std::string& password) {
    posting_.password = password;
    std::istringstream in("text\r\n");
    const std::string path = write_packet(in, posting_, when_).path;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    fs::remove(path);
  };
  // Without a password the packet is as any new file (the umask's share).
  const mode_t mask = umask(022);
  umask(mask);
  written("");
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // With one, its owner's alone while the folder's group is ours.
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  if (st.st_gid == getegid()) {
    written("secret");
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // A folder of another group (the tosser's): that group may read it.
  const gid_t other = getegid() == 0 ? 65534 : getegid();
  if (chown(dir_.c_str(), static_cast<uid_t>(-1), other) != 0 || other == getegid())
    GTEST_SKIP() << "no folder of another group of ours can be made here";
  written("secret");
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_gid, other);
}

TEST(PostingTime, SerialsFollowTheClock) {
  PostingTime a = posting_time_now();
  EXPECT_GE(a.local.year, 2024);
  EXPECT_GE(a.local.month, 1);
  EXPECT_LE(a.local.month, 12);
  EXPECT_LE(std::abs(a.local.utc_offset_minutes), 14 * 60);
  // Waiting past a serial two sixteenths ahead: a later call gets a later one.
  wait_past_serial(a.serial + 2);
  PostingTime b = posting_time_now();
  // The difference is taken unsigned and then read as signed, so it stays right when the serial
  // wraps: from 0xFFFFFFFF to 2 is 3.
  EXPECT_GT(static_cast<int32_t>(b.serial - a.serial), 2);
}

TEST(AreaTag, NoBlanksOrControlBytes) {
  EXPECT_TRUE(valid_area_tag("BINKD.STAT"));
  EXPECT_TRUE(valid_area_tag("R50.SYSOP"));
  // 0x7F lies above the printable ASCII characters, so a check for bytes below the blank would
  // miss it.
  for (const char* bad : {"", "BINKD STAT", "BINKD\tSTAT", "BINKD\x01", "BINKD\x7F", " X"})
    EXPECT_FALSE(valid_area_tag(bad)) << bad;
}

}  // namespace
}  // namespace publish
