// The text-file reader, the report-file writer and the handle writers,
// through real files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "text/align.h"
#include "text/decimal.h"
#include "text/report_file.h"
#include "text/text_reader.h"

namespace dodove {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  ShortStr file(const std::string& name, const std::string& bytes) {
    return ShortStr(folder_.write(name, bytes));
  }
  std::string bytes(const std::string& name) { return folder_.read(name); }
  support::TempFolder folder_{"dodove-io"};
  const fs::path& dir_ = folder_.dir();
};

using Reader = Files;

TEST_F(Reader, IntegerAndTextLines) {
  TextFileReader in;
  ASSERT_TRUE(in.open(file("d",
                           "  12 rest of line\r\n\r\n\r\n  -7\r\ntext line\r\nlf\nstays\r"
                           "0x1A\r\nabc\r\n")));
  EXPECT_FALSE(in.at_end());
  EXPECT_EQ(in.read_int(), 12);
  EXPECT_EQ(in.read_int(), -7);  // empty lines before an integer are passed over
  EXPECT_EQ(std::string(in.read_line().view()), "text line");
  EXPECT_EQ(std::string(in.read_line().view()), "lf\nstays");  // a LF alone is a character
  EXPECT_EQ(in.read_int(), 26);
  bool valid = true;
  EXPECT_EQ(in.read_int(&valid), 0);  // letters read as 0
  EXPECT_FALSE(valid);
  EXPECT_TRUE(in.at_end());
  EXPECT_EQ(in.read_int(), 0);
  EXPECT_TRUE(in.read_line().empty());
}

TEST_F(Reader, LongLinesAndTokensAreCut) {
  TextFileReader in;
  std::string token(40, '1');
  ASSERT_TRUE(in.open(file("d", std::string(300, 'x') + "\r\n" + token + "\r\nnext\r\n")));
  ShortStr line = in.read_line();
  EXPECT_EQ(line.size(), 255);
  // 32 characters of the 40 are the number; too big, so it reads 0, and the
  // rest of its line goes with it.
  EXPECT_EQ(in.read_int(), 0);
  EXPECT_EQ(std::string(in.read_line().view()), "next");
}

TEST_F(Reader, Byte26EndsTheFile) {
  TextFileReader in;
  ASSERT_TRUE(in.open(file("d", "one\r\ntw\x1ao\r\nthree\r\n")));
  EXPECT_EQ(std::string(in.read_line().view()), "one");
  EXPECT_EQ(std::string(in.read_line().view()), "tw");
  EXPECT_TRUE(in.at_end());
  EXPECT_TRUE(in.read_line().empty());
}

TEST_F(Reader, LinesAcrossTheBufferEdge) {
  // Records straddle the 64 KiB buffer: a CR at its end and the LF after it.
  std::string data(65535, ' ');
  data += "\r\nafter\r\n";
  TextFileReader in;
  ASSERT_TRUE(in.open(file("d", data)));
  EXPECT_FALSE(in.at_end());
  EXPECT_EQ(std::string(in.read_line().view()), "after");
  EXPECT_TRUE(in.at_end());
}

TEST(LeadingDigits8, MatchesDigitByDigitReading) {
  // The eight-at-a-time digit reader against a plain loop: every count of
  // leading digits, followed by bytes next to the digits in value (/ : and
  // those with the top bit set) and by the usual line end.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const uint8_t followers[] = {13, ' ', '/', ':', 0x00, 0x80, 0xB0, 0xB9, 0xFF, 'a'};
  for (int count = 0; count <= 8; ++count)
    for (uint8_t f : followers)
      for (int round = 0; round < 50; ++round) {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(next() >> 16);
        for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>('0' + (next() >> 16) % 10);
        if (count < 8) bytes[count] = f;
        int want_n = 0;
        int32_t want = 0;
        while (want_n < 8 && bytes[want_n] >= '0' && bytes[want_n] <= '9')
          want = want * 10 + (bytes[want_n++] - '0');
        if (want_n == 8) want_n = 0;  // eight or more: left to the general path
        int n = -1;
        int32_t v = leading_digits8(bytes, &n);
        ASSERT_EQ(n, want_n) << count << " " << int{f};
        if (n > 0) {
          ASSERT_EQ(v, want) << count << " " << int{f};
        }
      }
}

// A number line of known length, eight or four bytes at a time, against
// the rule: 1 to 9 plain digits, nothing else. Lines of every length with
// digits and, at each place, a byte of any value that is not one.
TEST(PlainInt, EveryWayReadsTheDigitsAndOnlyThem) {
  std::mt19937 rng(41);
  uint8_t bytes[16];
  auto check = [&](int n) {
    int64_t want = 0;  // (of up to 12 characters: no overflow)
    bool plain = n >= 1 && n <= 9;
    for (int i = 0; i < n; ++i) {
      if (bytes[i] < '0' || bytes[i] > '9') plain = false;
      want = want * 10 + (bytes[i] - '0');
    }
    const LineSpan line{bytes, n};
    int32_t eight = -1, four = -1, one = -1;
    ASSERT_EQ(plain_int<DigitWords::kEight>(line, &eight), plain) << n;
    ASSERT_EQ(plain_int<DigitWords::kFour>(line, &four), plain) << n;
    ASSERT_EQ(plain_int<DigitWords::kOne>(line, &one), plain) << n;
    if (plain) {
      ASSERT_EQ(eight, want) << n;
      ASSERT_EQ(four, want) << n;
      ASSERT_EQ(one, want) << n;
    }
  };
  for (int n = 0; n <= 12; ++n)
    for (int round = 0; round < 3000; ++round) {
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
      for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>('0' + rng() % 10);
      check(n);
      if (n > 0) {
        bytes[rng() % static_cast<unsigned>(n)] = static_cast<uint8_t>(rng());
        check(n);
      }
    }
}

TEST_F(Reader, ShortNumbersAndLinesReadAlikeAtEveryBufferOffset) {
  // Number and text lines are read whole within the buffer when they can;
  // slid byte by byte across the 64 KiB edge, every record must still read
  // as the general path reads it where the edge cuts it.
  const std::string records =
      "123456789\r\n-5\r\n1234567890\r\n12 x\r\n0\r\ntext\r\n7\rX\r\n"
      "99999999999\r\n42\r\n";
  for (int lead = 65536 - 48; lead <= 65536 + 2; ++lead) {
    TextFileReader in;
    ASSERT_TRUE(in.open(file("d", std::string(static_cast<size_t>(lead), ' ') + records)));
    SCOPED_TRACE(lead);
    bool valid = false;
    EXPECT_EQ(in.read_int(&valid), 123456789);
    EXPECT_TRUE(valid);
    EXPECT_EQ(in.read_int(), -5);
    EXPECT_EQ(in.read_int(), 1234567890);
    EXPECT_EQ(in.read_int(), 12);  // the blank ends the number, the rest is skipped
    EXPECT_EQ(in.read_int(&valid), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(std::string(in.read_line().view()), "text");
    EXPECT_EQ(in.read_int(), 7);  // a CR alone ends the line; X starts the next
    EXPECT_EQ(std::string(in.read_line().view()), "X");
    EXPECT_EQ(in.read_int(&valid), 0);  // past 32 bits
    EXPECT_FALSE(valid);
    EXPECT_EQ(in.read_int(), 42);
    EXPECT_TRUE(in.at_end());

    // The text lines passed over instead of read.
    ASSERT_TRUE(in.open(file("d", std::string(static_cast<size_t>(lead), ' ') + records)));
    for (int i = 0; i < 5; ++i) in.read_int();
    in.skip_line();
    EXPECT_EQ(in.read_int(), 7);
    in.skip_line();
    EXPECT_EQ(in.read_int(&valid), 0);
    EXPECT_FALSE(valid);
    EXPECT_EQ(in.read_int(), 42);
    EXPECT_TRUE(in.at_end());
  }
}

// The buffer scan against the rule it stands for: bit i set for every CR
// before the first byte 26, nothing at or past that byte in its word, the
// position of that byte (or n) returned. Every scan the build and the
// processor have (the vector ones and the byte-at-a-time one), on buffers
// of every length around the word and vector sizes and on a full buffer,
// with CRs and 26s thin and thick.
TEST(MarkLineEnds, MarksEveryCrBeforeTheFirstEndOfFileMark) {
  using Word = TextFileReader::MarkWord;
  constexpr int kBits = TextFileReader::kMarkBits;
  uint32_t seed = 777;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  auto check = [&](const std::vector<uint8_t>& data, int n, const char* what) {
    int want_end = n;
    for (int i = 0; i < n; ++i)
      if (data[static_cast<size_t>(i)] == 26) {
        want_end = i;
        break;
      }
    const size_t words = static_cast<size_t>(n / kBits + 2);
    using Scan = TextFileReader::Scan;
    for (Scan scan : {Scan::kBest, Scan::kScalar, Scan::kSse2, Scan::kAvx2}) {
      if (!TextFileReader::has_scan(scan)) continue;
      std::vector<Word> marks(words, ~Word{0});  // what the scan does not write stays set
      const int end = TextFileReader::mark_line_ends(data.data(), n, marks.data(), scan);
      ASSERT_EQ(end, want_end) << what << " n=" << n;
      const int last_word = want_end < n ? want_end / kBits : (n + kBits - 1) / kBits - 1;
      for (int i = 0; i <= last_word * kBits + kBits - 1; ++i) {
        const bool want = i < want_end && data[static_cast<size_t>(i)] == 13;
        const bool got = (marks[static_cast<size_t>(i / kBits)] >> (i % kBits)) & 1;
        ASSERT_EQ(got, want) << what << " n=" << n << " i=" << i;
      }
    }
  };
  for (int n = 0; n <= 3 * kBits + 17; ++n)
    for (int density : {2, 5, 40, 1000}) {
      // The scan reads whole words; the bytes past n are zero, as fill()
      // leaves them.
      std::vector<uint8_t> data(static_cast<size_t>((n + kBits - 1) / kBits * kBits + kBits), 0);
      for (int i = 0; i < n; ++i) {
        const uint32_t r = next() % static_cast<uint32_t>(density);
        data[static_cast<size_t>(i)] = r == 0 ? 13 : r == 1 ? 10 : static_cast<uint8_t>(next());
      }
      check(data, n, "random");
      // One 26 at each place of the last two words, the CRs around it kept.
      for (int at = std::max(0, n - 2 * kBits); at < n; ++at) {
        std::vector<uint8_t> cut = data;
        for (auto& b : cut)
          if (b == 26) b = 13;
        cut[static_cast<size_t>(at)] = 26;
        check(cut, n, "one 26");
      }
    }
  std::vector<uint8_t> full(65536 + kBits, 0);
  for (size_t i = 0; i < 65536; ++i)
    full[i] = i % 37 == 0 ? 13 : static_cast<uint8_t>('a' + i % 26);
  check(full, 65536, "full");
  full[65535] = 26;
  check(full, 65536, "26 last");
  full[40000] = 26;
  check(full, 65536, "26 inside");
}

// Records read as the record loops read them (the end test, then a line)
// against the reading rules on random files: blanks and control bytes
// before a record skipped, a line ending at CR with a LF after it belonging
// to the end, a LF alone kept, lines over 255 cut, the first 26 ending the
// file. The files are a few buffers long, so lines and line ends cross the
// refills at every kind of place.
TEST_F(Reader, RandomFilesReadAsTheRulesSay) {
  uint32_t seed = 4242;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 12; ++round) {
    std::string data;
    const size_t size = 65536 * 2 + next() % 65536;
    while (data.size() < size) {
      const uint32_t kind = next() % 16;
      if (kind == 0) {
        data.append(256 + next() % 300, 'L');  // a long line
      } else if (kind < 3) {
        data.push_back(static_cast<char>(next() % 33));  // blanks and control bytes
      } else {
        for (uint32_t k = next() % 40; k > 0; --k)
          data.push_back(static_cast<char>(next() % 5 == 0 ? 10 : 'a' + next() % 26));
      }
      data.append(next() % 4 == 0 ? "\r" : "\r\n");
    }
    if (round % 3 == 1) data[size / 2 + next() % 1000] = 26;
    std::vector<std::string> want;
    const size_t stop = std::min(data.find('\x1a'), data.size());
    for (size_t p = 0;;) {
      while (p < stop && static_cast<uint8_t>(data[p]) <= 32) ++p;
      if (p == stop) break;
      size_t cr = std::min(data.find('\r', p), stop);
      want.push_back(data.substr(p, std::min<size_t>(cr - p, 255)));
      p = cr == stop ? stop : cr + 1;
      if (p < stop && data[p] == '\n') ++p;
    }
    TextFileReader in;
    ASSERT_TRUE(in.open(file("d", data)));
    size_t i = 0;
    while (!in.at_end()) {
      ASSERT_LT(i, want.size()) << round;
      // A line passed over leaves the reader where reading it would.
      if (next() % 3 == 0)
        in.skip_line();
      else
        ASSERT_EQ(std::string(in.read_line().view()), want[i]) << round << " line " << i;
      ++i;
    }
    EXPECT_EQ(i, want.size()) << round;
  }
}

TEST_F(Reader, MissingOrDirectoryOrOddPathFails) {
  TextFileReader in;
  EXPECT_FALSE(in.open(ShortStr((dir_ / "none").string())));
  EXPECT_FALSE(in.open(ShortStr(dir_.string())));
  EXPECT_FALSE(in.open(ShortStr("")));
  ShortStr with_nul = file("d", "x");
  with_nul.push(0).append("y");
  EXPECT_FALSE(in.open(with_nul));
}

using Report = Files;

TEST_F(Report, CentredAndRightLines) {
  ShortStr path = file("r", "");
  ReportFile out;
  ASSERT_TRUE(out.open_append(path));
  out.write_centred("");
  out.write_centred("abc");
  out.write_centred("abcde");
  out.write_centred(std::string(79, 'x'));
  out.write_centred(std::string(78, 'y'));
  out.write_centred(std::string(21, 'z'));
  out.write_centred(std::string(81, 'w'));
  out.write_right("x");
  out.write_right(std::string(100, 'v'));
  ASSERT_TRUE(out.close());
  std::string want = std::string(40, ' ') + "\r\n" + std::string(38, ' ') + "abc\r\n" +
                     std::string(38, ' ') + "abcde\r\n" + std::string(79, 'x') + "\r\n" + " " +
                     std::string(78, 'y') + "\r\n" + std::string(30, ' ') + std::string(21, 'z') +
                     "\r\n" + std::string(81, 'w') + "\r\n" + std::string(78, ' ') + "x\r\n" +
                     std::string(100, 'v') + "\r\n";
  EXPECT_EQ(bytes("r"), want);

  // Every length a row can have, each byte its own, so that a block of the
  // copy put in the wrong place shows.
  ASSERT_TRUE(out.open_append(file("all", "")));
  std::string all;
  for (int n = 0; n <= 255; ++n) {
    std::string line;
    for (int i = 0; i < n; ++i) line += static_cast<char>('!' + (i * 7 + n) % 90);
    out.write_centred(line);
    const int blanks = 40 - static_cast<int>(round_even(n / 2.0L));
    all += std::string(static_cast<size_t>(std::max(blanks, 0)), ' ') + line + "\r\n";
  }
  ASSERT_TRUE(out.close());
  EXPECT_EQ(bytes("all"), all);
}

TEST_F(Report, CentredLinesAcrossTheBufferEdge) {
  // Lines of every length, enough of them to fill the 64 KiB buffer a few
  // times: the lines put in place at once and those written piece by piece
  // near the buffer's end must give the same bytes.
  ShortStr path = file("r", "");
  ReportFile out;
  ASSERT_TRUE(out.open_append(path));
  std::string want;
  for (int round = 0; round < 12; ++round)
    for (int n = 0; n <= 255; n += 1 + round % 3) {
      std::string line(static_cast<size_t>(n), static_cast<char>('a' + n % 26));
      out.write_centred(line);
      want += std::string(static_cast<size_t>(centre_offset(n)), ' ') + line + "\r\n";
    }
  ASSERT_TRUE(out.close());
  EXPECT_GT(want.size(), 3u * 65536);
  EXPECT_EQ(bytes("r"), want);
}

TEST(CentreOffset, FollowsRoundTiesToEven) {
  struct {
    int len, blanks;
  } cases[] = {{0, 40}, {1, 40}, {2, 39}, {3, 38}, {4, 38}, {5, 38}, {6, 37},
               {7, 36}, {77, 2}, {78, 1}, {79, 0}, {80, 0}, {81, 0}, {200, 0}};
  for (auto& c : cases) EXPECT_EQ(centre_offset(c.len), c.blanks) << c.len;
  for (int n = -600; n <= 600; ++n)
    EXPECT_EQ(half_even(n), round_even(static_cast<long double>(n) / 2)) << n;
}

TEST_F(Report, EndOfFileMarkInTheLast128BytesIsCut) {
  struct {
    std::string before, after;
  } cases[] = {
      {"", ""},
      {"abc\x1a", "abc"},
      {"abc\x1a\x1azz", "abc"},
      {std::string(1, '\x1a').append(127, 'a'), ""},
      {std::string(1, '\x1a').append(128, 'a'), std::string(1, '\x1a').append(128, 'a')},
      {std::string(500, 'a') + "\x1a" + "b", std::string(500, 'a')},
      {std::string("\0\xff\x01", 3), std::string("\0\xff\x01", 3)},
  };
  for (auto& c : cases) {
    ShortStr path = file("r", c.before);
    ReportFile out;
    ASSERT_TRUE(out.open_append(path));
    out.write_line("new");
    ASSERT_TRUE(out.close());
    EXPECT_EQ(bytes("r"), c.after + "new\r\n");
  }
}

TEST_F(Report, MissingFileIsNotCreatedAndFullDiskFails) {
  ReportFile out;
  EXPECT_FALSE(out.open_append(ShortStr((dir_ / "none").string())));
  EXPECT_FALSE(fs::exists(dir_ / "none"));
  EXPECT_FALSE(out.open_append(ShortStr(dir_.string())));
  if (fs::exists("/dev/full")) {
    ASSERT_TRUE(out.open_append(ShortStr("/dev/full")));
    out.write_line("lost");
    EXPECT_FALSE(out.close());
  }
}

TEST_F(Files, HandleWritersMakeOneWritePerLine) {
  int fd = ::open((dir_ / "h").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  handle_write_centred(fd, "abc");
  handle_write_right(fd, std::string(100, 'q'));
  handle_write_right(fd, "x");
  handle_write(fd, "");
  ::close(fd);
  std::string want = std::string(38, ' ') + "abc" + std::string(38, ' ') + "\r\n" +
                     std::string(100, 'q') + "\r\n" + std::string(78, ' ') + "x\r\n\r\n";
  EXPECT_EQ(bytes("h"), want);
  EXPECT_EQ(centre_in("abc", 79).size(), 79);
  EXPECT_EQ(std::string(centre_in(std::string(80, 'a'), 79).view()), std::string(80, 'a'));
}

}  // namespace
}  // namespace dodove
