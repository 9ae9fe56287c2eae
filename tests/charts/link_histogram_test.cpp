#include "charts/link_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/frame_chars.h"
#include "support/files.h"
#include "text/decimal.h"
#include "text/format.h"
#include "text/pair_text.h"

namespace dodove {
namespace {

TEST(LinkBars, TrafficRoundsToWholePerCentFirstTimeOnce) {
  struct {
    int64_t bytes, total;
    int32_t seconds, seconds_total;
    int64_t traffic, time;
  } cases[] = {
      {3000, 4000, 60, 240, 21, 7},
      {1000, 4000, 180, 240, 7, 21},
      {5, 100, 0, 100, 1, 0},   // 5 % is 1.4 characters
      {2, 100, 1, 100, 1, 0},   // 2 % is 0.56
      {1, 100, 2, 100, 0, 1},   // 1 % is 0.28; the time 0.56 rounds once to 1
      {1, 200, 0, 1, 0, 0},     // 0.5 % rounds to 0 (ties to even)
      {3, 200, 0, 1, 1, 0},     // 1.5 % rounds to 2 %, 0.56 characters: 1
      {0, 0, 0, 0, 0, 0},       // totals of 0 count as 1
      {7, 0, 30, 0, 196, 840},  // and a share past 100 % gives a longer bar
      {-500, 1000, -60, 60, -14, -28},
  };
  for (const auto& c : cases) {
    LinkBars b = link_bars(c.bytes, c.total, c.seconds, c.seconds_total);
    EXPECT_EQ(b.traffic, c.traffic) << c.bytes << "/" << c.total;
    EXPECT_EQ(b.time, c.time) << c.seconds << "/" << c.seconds_total;
  }
}

// Against the bars of the real quotients, over small shares with every
// tie among them, negative ones, and totals past 32 bits.
TEST(LinkBars, SameAsTheRealQuotients) {
  auto real = [](int64_t bytes, int64_t total, int32_t seconds, int32_t seconds_total) {
    const long double bt = total == 0 ? 1 : static_cast<long double>(total);
    const long double st = seconds_total == 0 ? 1 : static_cast<long double>(seconds_total);
    const int64_t percent = round_even(static_cast<long double>(bytes) / bt * 100);
    return LinkBars{round_even(static_cast<long double>(percent) * 28 / 100),
                    round_even(static_cast<long double>(seconds) / st * 2800 / 100)};
  };
  int wrong = 0;
  auto same = [&](int64_t bytes, int64_t total, int32_t seconds, int32_t seconds_total) {
    const LinkBars want = real(bytes, total, seconds, seconds_total);
    const LinkBars got = link_bars(bytes, total, seconds, seconds_total);
    if ((got.traffic != want.traffic || got.time != want.time) && ++wrong < 10)
      ADD_FAILURE() << bytes << "/" << total << " " << seconds << "/" << seconds_total << ": "
                    << got.traffic << "," << got.time << " vs " << want.traffic << "," << want.time;
  };
  for (int32_t total = -50; total <= 400; ++total)
    for (int32_t part = -60; part <= 450; ++part) same(part, total, part, total);
  uint64_t x = 2026;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 200000; ++i) {
    const auto total = static_cast<int64_t>(next() % 40000000000ull) - 1000;
    const auto seconds_total = static_cast<int32_t>(next());
    const auto bytes = static_cast<int64_t>(next() % 40000000000ull);
    const auto seconds = static_cast<int32_t>(next() % 100000);
    same(bytes, total, seconds, seconds_total);
    // Next to a tie of the per cent and of the time bar.
    same((2 * (bytes % 1000) + 1) * total / 200, total, (2 * seconds + 1) * 25 / 28, 1400);
  }
  EXPECT_EQ(wrong, 0);
}

// A link of the link data file: its traffic and its time on line.
struct Link {
  int64_t sent, received;
  std::string minsec;
};

std::string link_file(const std::vector<Link>& links) {
  std::string s;
  for (size_t i = 0; i < links.size(); ++i) {
    const Link& l = links[i];
    s += "0\r\n2:5020/" + std::to_string(i) + "\r\n\r\nStation\r\nSysop\r\nMailer\r\n33600\r\n" +
         std::to_string(l.sent) + "\r\n" + std::to_string(l.received) + "\r\n0\r\n" + l.minsec +
         "\r\n24 Dec 2026 10:00:00\r\n1\r\n";
  }
  return s;
}

// The report's lines after its two title lines.
std::vector<std::string> rows_of(const std::string& report) {
  std::vector<std::string> rows;
  for (size_t at = 0, end; (end = report.find("\r\n", at)) != std::string::npos; at = end + 2)
    rows.push_back(report.substr(at, end - at));
  return std::vector<std::string>(rows.begin() + std::min<size_t>(rows.size(), 2), rows.end());
}

// Links left out without a bar: the rows are those of the report with every
// link whose bars (from the totals the test sums itself) are not both
// empty, whether the rows came from one read of the data file (the few
// links that may show kept meanwhile) or from a second.
TEST(LinkHistogram, LinksLeftOutAsFromEveryRow) {
  support::TempFolder dir("link-histogram");
  std::mt19937_64 rng(22);
  auto pick = [&rng](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  auto minsec = [](int64_t s) {
    return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
  };
  std::vector<std::vector<Link>> files;
  for (int round = 0; round < 12; ++round) {
    std::vector<Link> links(static_cast<size_t>(pick(1, 3000)));
    const int kind = round % 4;
    for (size_t i = 0; i < links.size(); ++i) {
      Link& l = links[i];
      // Many small links and a few large; ever larger links, which each
      // push out the least of those kept; times whose total wraps past 32
      // bits (to a small total, against which many links have a bar).
      const bool large = pick(0, 200) == 0;
      l.sent = kind == 1 ? static_cast<int64_t>(1000 * std::pow(1.02, i % 900))
                         : pick(0, large ? 2000000000 : 50000);
      l.received = pick(0, large ? 100000000 : 9000);
      l.minsec = minsec(kind == 2 ? pick(0, 1200000) + 5000000 : pick(0, large ? 90000 : 900));
    }
    if (kind == 3)
      links[links.size() / 2].received = -pick(500000000, 2000000000);  // a figure below 0
    files.push_back(links);
  }
  // Ties: equal links, too many and few enough to show.
  files.push_back(std::vector<Link>(60, {100, 0, "1:00"}));
  files.push_back(std::vector<Link>(300, {100, 0, "1:00"}));
  files.push_back({});
  // A time total that wraps to -296 seconds: every link has a time bar, so
  // the rows need the second read.
  std::vector<Link> wrapped(1000);
  for (size_t i = 0; i < wrapped.size(); ++i)
    wrapped[i] = {pick(0, 9000), 0, minsec(4294967 + static_cast<int64_t>(i % 3) - 1)};
  files.push_back(wrapped);
  int shown_in_all = 0;
  for (const auto& links : files) {
    const std::string data = dir.write("links.dat", link_file(links));
    int64_t byte_total = 0;
    int32_t second_total = 0;
    for (const Link& l : links) {
      byte_total += l.sent + l.received;
      second_total = add32(second_total, minsec_to_seconds(l.minsec));
    }
    for (const bool fill : {false, true}) {
      auto report = [&](bool skip_empty) {
        dir.write("report.txt", "");
        ReportRequestValues req;
        req.data_path = ShortStr(data);
        req.report_path = ShortStr(dir.path("report.txt").string());
        EXPECT_EQ(make_link_histogram(req, {false, skip_empty, fill}, default_frames()), kResultOk);
        return rows_of(dir.read("report.txt"));
      };
      const std::vector<std::string> every = report(false), left_out = report(true);
      ASSERT_EQ(every.size(), links.size() + 2);
      std::vector<std::string> want;
      for (size_t i = 0; i < links.size(); ++i) {
        const LinkBars b = link_bars(links[i].sent + links[i].received, byte_total,
                                     minsec_to_seconds(links[i].minsec), second_total);
        if (b.traffic != 0 || b.time != 0) want.push_back(every[i]);
      }
      want.insert(want.end(), every.end() - 2, every.end());  // the scale
      EXPECT_EQ(left_out, want) << links.size() << " links";
      shown_in_all += static_cast<int>(want.size()) - 2;
    }
  }
  EXPECT_GT(shown_in_all, 2000);  // the wrapped time total shows every link
}

}  // namespace
}  // namespace dodove
