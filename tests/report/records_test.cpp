// The record readers: the quick way through the lines peeked at in the
// buffer reads what the line-by-line way reads, for the fields each report
// asks for, on records well formed and not, across the buffer's edges; and
// the fields a report leaves out are passed over by the same rules.
#include "report/records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/stamps.h"

namespace dodove {
namespace {

// What a read gave of the fields asked for (the others as they were left:
// the record starts from a fixed filler each time, so a field written that
// should not have been shows).
struct Fields {
  std::vector<int32_t> values;
  std::vector<std::string> texts;
  bool operator==(const Fields&) const = default;
};

Fields fields_of(const SessionRecord& r) {
  Fields f;
  f.values = {r.flags, r.line_number, r.bytes_sent, r.bytes_received, r.cps, r.session_count};
  for (const ShortStr* t : {&r.address, &r.aka_list, &r.station_name, &r.sysop_name, &r.mailer,
                            &r.dce_speed, &r.start_time, &r.end_time})
    f.texts.emplace_back(t->view());
  return f;
}

SessionRecord filler() {
  SessionRecord r;
  r.flags = r.line_number = r.bytes_sent = r.bytes_received = r.cps = r.session_count = -77;
  for (ShortStr* t : {&r.address, &r.aka_list, &r.station_name, &r.sysop_name, &r.mailer,
                      &r.dce_speed, &r.start_time, &r.end_time})
    t->assign("untouched");
  return r;
}

// A line of a random record: mostly what the files hold (a number, a text,
// a stamp), often not (an empty line, blanks before a number, a number of
// ten digits or with a sign or in hex, text after a number, a text past 255
// characters), ended by CR LF, now and then by a CR or a LF alone.
std::string random_line(std::mt19937& rng, bool number) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string s;
  switch (pick(number ? 14 : 10)) {
    case 0:
      break;  // empty
    case 1:
      s = " " + std::to_string(pick(1000));
      break;
    case 2:
      s = std::string(static_cast<size_t>(250 + pick(20)), 'L');
      break;
    case 3:
      s = "1234567890";
      break;
    case 4:
      s = pick(2) ? "-5" : "$1F";
      break;
    case 5:
      s = "12 ab";
      break;
    case 6:
      s = "0";
      break;
    case 7:
      s = std::to_string(pick(1000000000));
      break;
    case 8:
      s = "24 Dec 2026 " + std::to_string(10 + pick(14)) + ":" + std::to_string(10 + pick(50));
      break;
    default:
      s = number ? std::to_string(pick(100000)) : "2:5020/" + std::to_string(pick(5000));
  }
  switch (pick(40)) {
    case 0:
      return s + "\r";
    case 1:
      return s + "\n";
    default:
      return s + "\r\n";
  }
}

// A file of records of `lines` lines each, some clean, some not, over a
// few buffers.
std::string random_file(std::mt19937& rng, int lines, const std::vector<bool>& numbers) {
  std::string data;
  while (data.size() < 200000) {
    const bool clean = rng() % 4 != 0;
    for (int i = 0; i < lines; ++i) {
      if (clean)
        data += numbers[static_cast<size_t>(i)] ? std::to_string(rng() % 4000000) + "\r\n"
                                                : "2:5020/" + std::to_string(rng() % 9000) + "\r\n";
      else
        data += random_line(rng, numbers[static_cast<size_t>(i)]);
    }
  }
  return data;
}

template <SessionFile F>
std::vector<bool> number_lines() {
  std::vector<bool> numbers;
  for (records::Field f : records::kLayout<F>) numbers.push_back(records::is_number(f));
  return numbers;
}

// Every record of the file read both ways, one after the other.
template <SessionFile F, unsigned kFields>
void expect_both_ways_alike(const std::string& path) {
  TextFileReader quick, lines;
  ASSERT_TRUE(quick.open(ShortStr(path)));
  ASSERT_TRUE(lines.open(ShortStr(path)));
  int records = 0;
  for (;;) {
    const bool end = quick.at_end();
    ASSERT_EQ(end, lines.at_end()) << "record " << records;
    if (end) break;
    SessionRecord a = filler(), b = filler();
    if constexpr (F == SessionFile::kSessions)
      read_session<kFields>(quick, a);
    else if constexpr (F == SessionFile::kNumbered)
      read_numbered_session<kFields>(quick, a);
    else
      read_link<kFields>(quick, a);
    read_session_lines(lines, b, kFields, F);
    ASSERT_EQ(fields_of(a), fields_of(b)) << "fields " << kFields << ", record " << records;
    ++records;
  }
  EXPECT_GT(records, 500);
}

// The masks the reports read with, and a few more.
template <SessionFile F>
void expect_every_mask_alike(const std::string& path) {
  expect_both_ways_alike<F, kAllFields>(path);
  expect_both_ways_alike<F, 0>(path);
  expect_both_ways_alike<F, kAddressText | kDceText | kStartText | kEndText | kAllValues>(path);
  expect_both_ways_alike<F, kStartText | kEndText | kFlagsValue | kBytesValues>(path);
  expect_both_ways_alike<F, kStartText>(path);
  expect_both_ways_alike<F, kStartText | kBytesValues>(path);
  expect_both_ways_alike<F, kAddressText | kMailerText | kStartText | kBytesValues | kCountValue>(
      path);
  expect_both_ways_alike<F, kAddressText | kAkaText | kSysopText | kStationText>(path);
  expect_both_ways_alike<F, kCpsValue | kLineValue | kEndText>(path);
}

TEST(SessionRecords, QuickWayReadsWhatTheLinesSay) {
  support::TempFolder dir("records");
  std::mt19937 rng(2027);
  for (int round = 0; round < 3; ++round) {
    expect_every_mask_alike<SessionFile::kSessions>(
        dir.write("sessions.dat", random_file(rng, 12, number_lines<SessionFile::kSessions>())));
    expect_every_mask_alike<SessionFile::kNumbered>(
        dir.write("numbered.dat", random_file(rng, 13, number_lines<SessionFile::kNumbered>())));
    expect_every_mask_alike<SessionFile::kLinks>(
        dir.write("links.dat", random_file(rng, 13, number_lines<SessionFile::kLinks>())));
  }
}

TEST(SessionRecords, FieldsLeftOutAreSkippedByTheSameRules) {
  // Records whose text lines are empty, long, end in a CR alone or hold a
  // lone LF, with blank number lines passed over, over and over so that
  // some cross the 64 KiB edge: each field asked for alone reads as when
  // every field is.
  const std::string records =
      "8192\r\n2:5020/52\r\n\r\nStation\rSysop\r\n" + std::string(300, 'M') +
      "\r\n33600\r\n\r\n\r\n100\r\n200\r\n300\r\n12:34\r\n24 Dec 2026 10:00:00\r\n7\r\n"
      "0\r\n\n\r\n2:5020/0 2:5020/9\r\nX\r\n\r\nY\nZ\r\n-5\r\n$10\r\nabc\r\n1:00\r\n\r\n\r\n"
      "3\r\n";
  std::string data;
  while (data.size() < 70000) data += records;
  support::TempFolder dir("records");
  const std::string path = dir.write("links.dat", data);
  std::vector<Fields> all;
  {
    TextFileReader in;
    ASSERT_TRUE(in.open(ShortStr(path)));
    while (!in.at_end()) {
      SessionRecord r = filler();
      read_link<kAllFields>(in, r);
      all.push_back(fields_of(r));
    }
  }
  ASSERT_GT(all.size(), 200u);
  const unsigned texts[] = {kAddressText, kAkaText, kStationText, kSysopText,
                            kMailerText,  kDceText, kStartText,   kEndText};
  for (size_t t = 0; t < 8; ++t) {
    TextFileReader in;
    ASSERT_TRUE(in.open(ShortStr(path)));
    for (size_t i = 0; i < all.size(); ++i) {
      ASSERT_FALSE(in.at_end());
      SessionRecord r = filler();
      read_session_lines(in, r, texts[t], SessionFile::kLinks);
      ASSERT_EQ(fields_of(r).texts[t], all[i].texts[t]) << t << " record " << i;
      ASSERT_EQ(fields_of(r).values, fields_of(filler()).values) << t << " record " << i;
    }
    EXPECT_TRUE(in.at_end());
  }
}

// The usual stamp's clock, taken in word steps: as parse_pair reads
// clock_of of it, on stamps with bytes changed and cut at every length.
TEST(UsualClock, AsTheClockOfTheStampReads) {
  std::mt19937 rng(1700);
  const std::string kChars = "::0123456789 x/";
  int usual = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string stamp = support::changed_stamp(rng, i, kChars, 10, 12);
    const ShortStr s(stamp);
    TimePair c;
    if (!usual_clock(s, &c)) {
      // Only stamps the quick reading does not take.
      const std::string_view v = clock_of(s);
      ASSERT_FALSE(v.size() == 5 && v[2] == ':' && v.find_first_not_of("0123456789", 0) == 2 &&
                   v.find_first_not_of("0123456789", 3) == std::string_view::npos)
          << stamp;
      continue;
    }
    ++usual;
    ASSERT_EQ(c, parse_pair(clock_of(s))) << stamp;
  }
  EXPECT_GT(usual, 20000);
}

}  // namespace
}  // namespace dodove
