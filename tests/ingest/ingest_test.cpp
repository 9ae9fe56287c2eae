#include "ingest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "binkd_reader.h"
#include "file_times.h"
#include "folder_fixture.h"
#include "log_file.h"
#include "log_order.h"
#include "plain_parsers.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace ingest {
namespace {

// The shortest complete session used here: a start, an address that gives it a link, and a done
// line. No bytes are moved.
const char* kSession =
    "+ 14 Oct 08:00:00 [7] incoming session with 192.0.2.7\n"
    "+ 14 Oct 08:00:01 [7] addr: 2:1/7@fidonet\n"
    "+ 14 Oct 08:00:04 [7] done (from 2:1/7@fidonet, OK, S/R: 0/0 (0/0 bytes))\n";

// The text mixes CR LF, a bare LF, an empty line and a last line without an end. Plain and gzip
// files must give the same four lines, with the empty one kept and no CR left over.
TEST_F(Folder, LogFileTakesPlainGzipCrLfAndALastLineWithoutEnd) {
  std::string text = "one\r\ntwo\n\nthree";
  for (const std::string& file : {write("a.log", text), write_gz("a.log.gz", text)}) {
    LogFile f;
    ASSERT_TRUE(f.open(file));
    std::vector<std::string> got;
    std::string_view line;
    // Each view is copied into a string at once, because a string_view does not own the bytes it
    // points to.
    for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;) got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "", "three"})) << file;
    EXPECT_FALSE(f.damaged());
  }
  LogFile missing;
  EXPECT_FALSE(missing.open(path("none.log")));
}

TEST_F(Folder, LogFileSkipsAnOverlongLineAndReportsADamagedGzip) {
  std::string text = "first\n" + std::string(3 << 20, 'x') + "\nlast\n";
  LogFile f;
  ASSERT_TRUE(f.open(write("long.log", text)));
  std::string_view line;
  EXPECT_EQ(f.next(line), LogFile::kLine);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(f.next(line), LogFile::kTooLong);
  EXPECT_EQ(f.next(line), LogFile::kLine);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(f.next(line), LogFile::kEnd);

  std::string log;
  for (int i = 0; i < 2000; ++i) log += kSession;
  write_gz("full.gz", log);
  std::string gz = read("full.gz");
  Summary s = ingest({write("cut.gz", gz.substr(0, gz.size() / 2))});
  EXPECT_GT(s.sessions, 0);
  EXPECT_LT(s.sessions, 2000);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("cut.gz"), std::string::npos);
  EXPECT_TRUE(s.damaged_input);  // the command ends with exit 1 for it
  EXPECT_FALSE(ingest({path("full.gz")}).damaged_input);
}

TEST_F(Folder, LogFileGivesTheLinesOfAPlainSplitAtAnyLengthAndRefill) {
  // Lines of every length round the 64-byte steps of the line-end marks
  // and round the buffer's size, CR LF and lone CRs, empty lines, and a
  // last line with and without its line end; plain and gzip.
  std::mt19937 rng(5);
  // Gives a number from 0 to n - 1. n must be at least 1, since n - 1 would wrap round for 0.
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const size_t buffer = LogFile::kBufferSize;
  const size_t lengths[] = {
      0, 1, 62, 63, 64, 65, 127, 128, buffer - 2, buffer - 1, buffer, buffer + 1, 2 * buffer + 3};
  for (int round = 0; round < 6; ++round) {
    std::string text;
    // Five buffers' worth of text, so that lines fall across several refills.
    while (text.size() < 5 * buffer) {
      // Three lines in four are short, 0 to 199 bytes. The fourth takes a length from the table,
      // where an error by one at a 64-byte step or at the buffer's end would show.
      size_t n = pick(4) ? pick(200) : lengths[pick(std::size(lengths))];
      std::string line(n, 'a');
      // Up to three bytes become a CR, a 0x1a, a blank or a "b". A CR that lands on the last byte
      // before a bare LF makes a CR LF by chance, which the plain splitter has to treat alike. An
      // empty line has no byte to replace, and pick(0) must not be called.
      for (size_t k = 0; k < 3 && n > 0; ++k) line[pick(n)] = "\r\x1a b"[pick(4)];
      text += line;
      text += pick(5) ? "\n" : "\r\n";
    }
    if (round % 2) text += std::string(pick(100), 'z');  // no line end at the end
    // The plain splitter gets the same limit as LogFile, so both must call the same lines too
    // long.
    const auto want = plain::split_lines(text, buffer);
    for (const std::string& file : {write("r.log", text), write_gz("r.log.gz", text)}) {
      LogFile f;
      ASSERT_TRUE(f.open(file));
      std::string_view line;
      size_t i = 0;
      for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd; ++i) {
        // Checked before want[i] is read, so an extra line stops the test instead of reading past
        // the end.
        ASSERT_LT(i, want.size()) << file;
        ASSERT_EQ(r == LogFile::kTooLong, want[i].first == plain::Line::kTooLong) << file << i;
        // For a line that is too long only the result is compared, not the text.
        if (r == LogFile::kLine) {
          ASSERT_EQ(line, want[i].second) << file << i;
        }
      }
      // Catches a reader that stops early, which the checks inside the loop cannot see.
      EXPECT_EQ(i, want.size()) << file;
    }
  }
}

// A FIFO is read once: a first reader that stops early, then readers that
// go on past where it stopped, all get the bytes from the start; the same
// path opened again reads the copy, not the FIFO, whose writer is gone.
TEST_F(Folder, AFifoIsReadOnceWhateverItsReadersRead) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * LogFile::kBufferSize; ++i) bytes += std::to_string(i) + "\n";
  const std::string fifo = path("log.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { support::write_file(fifo, bytes); });
  ReadOnce once;
  auto read_some = [&](size_t most) {
    InputFile in("the log");
    EXPECT_TRUE(in.open(fifo));
    std::string got(most, '\0');
    size_t n = 0;
    for (size_t k; n < most && (k = in.read(got.data() + n, std::min<size_t>(most - n, 7777))) > 0;)
      n += k;
    got.resize(n);
    return got;
  };
  EXPECT_EQ(read_some(100), bytes.substr(0, 100));
  EXPECT_EQ(read_some(LogFile::kBufferSize), bytes.substr(0, LogFile::kBufferSize));
  EXPECT_EQ(read_some(bytes.size() + 1), bytes);
  writer.join();  // the writer is gone: a new open of the FIFO would wait for ever
  EXPECT_EQ(read_some(bytes.size() + 1), bytes);
  LogFile lines;
  ASSERT_TRUE(lines.open(fifo));
  std::string_view line;
  ASSERT_EQ(lines.next(line), LogFile::kLine);
  EXPECT_EQ(line, "0");
}

TEST_F(Folder, YearFromTheNewestLogsDateCountingBack) {
  std::string old_log = write("old.log", "  30 Nov 10:00:00 [1] x\n  28 Dec 10:00:00 [1] x\n");
  std::string new_log = write("new.log", "  02 Jan 10:00:00 [1] x\n  03 Feb 10:00:00 [1] x\n");
  struct Case {
    int y, m, d, want;
  };
  // The newest log ends on 3 February and the older one starts on 30 November, so one year's end
  // lies between them. A file date of 3 February 2027 puts the last line in 2027 and the first in
  // 2026. On 15 January 2027 that 3 February has not come yet, so the last line lies in 2026 and
  // the first in 2025.
  const Case cases[] = {
      {2027, 2, 3, 2026},   // the last line's day: that year
      {2027, 6, 1, 2026},   // later in the year
      {2027, 1, 15, 2025},  // a date before the last line's: it lies in the year before
  };
  for (const auto& c : cases) {
    set_mtime(new_log, c.y, c.m, c.d);
    EXPECT_EQ(first_year_of({old_log, new_log}), c.want) << c.y << "-" << c.m << "-" << c.d;
  }
}

// A binkd log of sessions on the days given, n sessions a day, in order.
std::string log_of_days(const std::vector<std::pair<int, int>>& days, int n) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string log;
  for (const auto& [month, day] : days)
    for (int i = 0; i < n; ++i) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%02d %s %02d:%02d:%02d", day, kMonths[month - 1],
                    i / 3600 % 24, i / 60 % 60, i % 60);
      const std::string at = stamp, pid = " [" + std::to_string(100 + i % 7) + "] ";
      log += "+ " + at + pid + "incoming session with 192.0.2." + std::to_string(i % 200) + "\n";
      log += "+ " + at + pid + "addr: 2:1/" + std::to_string(i % 50) + "@fidonet\n";
      log += "+ " + at + pid + "done (from 2:1/" + std::to_string(i % 50) +
             "@fidonet, OK, S/R: 0/0 (0/0 bytes))\n";
    }
  return log;
}

// Without --year the logs are read once: the new years are guessed from the
// months of a few lines and checked by the reader, which reads again when
// the guess missed. Either way the data files must be those of the year
// found by reading every line first.
TEST_F(Folder, YearFromTheFileDateInOneReadingAsFromEveryLine) {
  using Days = std::vector<std::pair<int, int>>;
  Days year_round;  // the 1st of each month, a year and a day
  for (int m = 1; m <= 12; ++m) year_round.push_back({m, 1});
  year_round.push_back({1, 1});
  Days two_years = year_round;
  for (int m = 2; m <= 12; ++m) two_years.push_back({m, 1});
  Days march;
  for (int d = 1; d <= 28; ++d) march.push_back({3, d});
  // The clock set to January for one session, then back: one more year.
  const std::string brief_fault = log_of_days(Days(march.begin(), march.begin() + 14), 100) +
                                  log_of_days({{1, 20}}, 1) +
                                  log_of_days(Days(march.begin() + 14, march.end()), 100);
  struct Case {
    const char* name;
    std::vector<Days> logs;
    int n;  // sessions a day
    bool gz = false, day_files = false;
    std::string text = {};  // the log, instead of logs
  };
  const Case cases[] = {
      {"a new year", {{{12, 20}, {12, 31}, {1, 2}}}, 3},
      {"a new year, large", {{{12, 20}, {12, 31}, {1, 2}}}, 400},
      {"one year exactly", {year_round}, 60},
      {"two years", {two_years}, 60},
      {"the clock set back for good", {{{3, 1}, {6, 1}, {2, 1}, {4, 1}}}, 300},
      {"the clock back for one session", {}, 0, false, true, brief_fault},
      {"two logs, a new year between", {{{11, 1}, {12, 1}}, {{1, 3}, {2, 1}}}, 200},
      {"compressed, a new year", {{{12, 20}, {1, 2}}}, 200, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> logs;
    for (size_t i = 0; i < std::max<size_t>(c.logs.size(), 1); ++i) {
      const std::string name = "year-" + std::to_string(i) + ".log";
      const std::string text = c.logs.empty() ? c.text : log_of_days(c.logs[i], c.n);
      logs.push_back(c.gz ? write_gz(name + ".gz", text) : write(name, text));
      set_mtime(logs.back(), 2027, 3, 15);
    }
    auto run = [&](int year) {
      Options o;
      o.year = year;
      if (c.day_files) o.day_files = path("days-" + std::to_string(year));
      warnings_.clear();
      Summary s =
          ingest_logs(logs, o, out(), [this](const std::string& w) { warnings_.push_back(w); });
      std::string files;
      for (const char* f :
           {"sessions.dat", "numbered.dat", "links.dat", "transfer.dat", "lines.dat"})
        files += read(f);
      for (int64_t day : s.days)
        files += ftn::date_text(day) +
                 read("days-" + std::to_string(year) + "/" + ftn::date_text(day) + "/sessions.dat");
      return std::make_tuple(files, s.first_line.year, s.days, warnings_);
    };
    const int year = first_year_of(logs);
    const auto want = run(year), got = run(0);
    EXPECT_EQ(std::get<1>(got), year) << c.name;
    EXPECT_TRUE(std::get<0>(got) == std::get<0>(want)) << c.name;
    EXPECT_EQ(std::get<2>(got), std::get<2>(want)) << c.name;
    EXPECT_EQ(std::get<3>(got), std::get<3>(want)) << c.name;
    if (c.day_files) {
      // The days read at the missed guess's year are gone.
      size_t folders = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(path("days-0"))) ++folders;
      EXPECT_EQ(folders, std::get<2>(got).size()) << c.name;
    }
  }
  // The brief fault lies between the lines looked at: its guess misses, and
  // the reading above was the one done again.
  const std::string log = write("fault.log", brief_fault);
  EXPECT_NE(scan_log(log, log_formats(), Reach::kEnds).wraps,
            scan_log(log, log_formats(), Reach::kWhole).wraps);
}

TEST_F(Folder, ClampsWhatASignedFieldCannotHold) {
  std::string log =
      "+ 14 Oct 08:00:00 [7] incoming session with 192.0.2.7\n"
      "+ 14 Oct 08:00:01 [7] addr: 2:1/7@fidonet\n"
      "+ 14 Oct 08:00:02 [7] rcvd: big.zip (3000000000, 1.00 CPS, 2:1/7@fidonet)\n"
      "+ 14 Oct 08:00:02 [7] done (from 2:1/7@fidonet, OK, S/R: 0/1 "
      "(0/3000000000 bytes))\n";
  Summary s = ingest({write("big.log", log)});
  auto sessions = records("sessions.dat", 12);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0][8], "2147483647");  // received
  EXPECT_EQ(sessions[0][9], "1500000000");  // cps over two seconds
  auto transfer = records("transfer.dat", 17);
  ASSERT_EQ(transfer.size(), 1u);
  EXPECT_EQ(transfer[0][5], "2147483647");  // files received
  EXPECT_GE(s.clamped, 3);
}

TEST_F(Folder, DaysFailedCallsAndTheLinesFile) {
  std::string log = std::string(kSession) +
                    "+ 15 Oct 09:00:00 [8] call to 2:1/8@fidonet\n"
                    "? 15 Oct 09:00:30 [8] connection to 2:1/8@fidonet failed: Connection refused\n"
                    "  15 Oct 09:00:30 [1] rc(8)=0\n"
                    "+ 16 Oct 23:00:00 [9] incoming session with 192.0.2.9\n";
  std::string file = write("days.log", log);
  struct Case {
    const char* since;
    const char* until;
    bool failed;
    int64_t sessions, failed_calls, without_end, links;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, 2, 1, 1, 1},           {nullptr, nullptr, true, 3, 1, 1, 2},
      {"2026-10-15", nullptr, true, 2, 1, 1, 1},       {nullptr, "2026-10-15", false, 1, 1, 0, 1},
      {"2026-10-15", "2026-10-15", false, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    Options o;
    o.include_failed_calls = c.failed;
    auto day = [](const char* t) {
      return ftn::days_from_civil(std::stoi(t), std::stoi(t + 5), std::stoi(t + 8));
    };
    if (c.since) o.since_day = day(c.since);
    if (c.until) o.until_day = day(c.until);
    Summary s = ingest({file}, o);
    EXPECT_EQ(s.sessions, c.sessions);
    EXPECT_EQ(s.failed_calls, c.failed_calls);
    EXPECT_EQ(s.without_end, c.without_end);
    EXPECT_EQ(s.links, c.links);
    EXPECT_EQ(records("sessions.dat", 12).size(), static_cast<size_t>(c.sessions));
    EXPECT_EQ(records("numbered.dat", 13).size(), static_cast<size_t>(c.sessions));
    EXPECT_EQ(fs::file_size(path("lines.dat")), c.sessions ? sizeof(::LineRecord) : 0u);
  }
  Options o;
  o.include_failed_calls = true;
  ingest({file}, o);
  auto failed = records("sessions.dat", 12)[1];
  EXPECT_EQ(failed[0], std::to_string(DODOVE_SESSION_TCPIP | DODOVE_SESSION_OUTGOING |
                                      DODOVE_SESSION_ABORTED));
  EXPECT_EQ(failed[1], "2:1/8");
  EXPECT_EQ(failed[10], failed[11]);  // start = end
  for (const auto& r : records("numbered.dat", 13)) EXPECT_EQ(r[1], "1");

  // One TCP/IP line from the first to the last session start.
  std::string rec = read("lines.dat");
  ASSERT_EQ(rec.size(), sizeof(::LineRecord));
  const size_t name = offsetof(::LineRecord, Name), from = offsetof(::LineRecord, From),
               to = offsetof(::LineRecord, To);
  EXPECT_EQ(rec.substr(name + offsetof(::ShortStr, len), 1), "\x0c");
  EXPECT_EQ(rec.substr(name + offsetof(::ShortStr, text), 12), "binkd TCP/IP");
  EXPECT_EQ(rec[offsetof(::LineRecord, HoursFlag)], 1);
  auto u16 = [&](size_t at) {
    return static_cast<int>(static_cast<unsigned char>(rec[at]) |
                            static_cast<unsigned char>(rec[at + 1]) << 8);
  };
  EXPECT_EQ(u16(from + offsetof(::LineStamp, Year)), 2026);
  EXPECT_EQ(u16(from + offsetof(::LineStamp, Month)), 10);
  EXPECT_EQ(u16(from + offsetof(::LineStamp, Day)), 14);
  EXPECT_EQ(u16(from + offsetof(::LineStamp, Hour)), 8);
  EXPECT_EQ(u16(to + offsetof(::LineStamp, Day)), 16);
  EXPECT_EQ(u16(to + offsetof(::LineStamp, Hour)), 23);
  EXPECT_EQ(u16(offsetof(::LineRecord, LineNumber)), 1);
}

// A session of one line pair: its start at "DD Mon HH:MM:SS" and its end.
std::string session_at(const std::string& start, const std::string& end, int pid) {
  // The number in brackets ties the lines of one session together, so sessions in the same log get
  // different ones.
  std::string p = " [" + std::to_string(pid) + "] ";
  return "+ " + start + p + "incoming session with 192.0.2.1\n+ " + start + p +
         "addr: 2:1/1@fidonet\n+ " + end + p +
         "done (from 2:1/1@fidonet, OK, S/R: 0/0 (0/0 bytes))\n";
}

TEST_F(Folder, ReadsTheLogsInTimeOrderWhateverTheOrderGiven) {
  struct Log {
    const char* name;
    const char* first;  // its first and last session, "DD Mon HH:MM:SS"
    const char* last;
  };
  struct Case {
    const char* what;
    std::vector<Log> logs;
    std::vector<std::string> given, read;  // read: empty when the order given stands
    std::vector<std::string> years;        // of the sessions written, oldest first
  };
  // Each log holds two sessions of no duration, at its first and its last time, and 2026 is the
  // year of the oldest. In the last case the given order has to win: by day and month alone m3,
  // from 11 March, would move between m1 and m2, yet it belongs to the following year. In that
  // order the step from 1 July to 10 March is the year's end, so three sessions lie in 2027.
  const Case cases[] = {
      {"newest first, over the year's end",
       {{"binkd", "31 Dec 10:00:00", "01 Jan 09:00:00"},
        {"binkd.1", "30 Dec 08:00:00", "31 Dec 09:00:00"}},
       {"binkd", "binkd.1"},
       {"binkd.1", "binkd"},
       {"2026", "2026", "2026", "2027"}},
      {"in order",
       {{"a", "30 Dec 08:00:00", "31 Dec 09:00:00"}, {"b", "31 Dec 10:00:00", "01 Jan 09:00:00"}},
       {"a", "b"},
       {},
       {"2026", "2026", "2026", "2027"}},
      {"in the order of a shell's pattern",
       {{"w.1", "27 Dec 08:00:00", "02 Jan 09:00:00"},
        {"w.3", "13 Dec 08:00:00", "19 Dec 09:00:00"},
        {"w.2", "20 Dec 08:00:00", "26 Dec 09:00:00"}},
       {"w.1", "w.3", "w.2"},
       {"w.3", "w.2", "w.1"},
       {"2026", "2026", "2026", "2026", "2026", "2027"}},
      {"more than a year, in order: it stands",
       {{"m1", "01 Mar 08:00:00", "30 Jun 09:00:00"},
        {"m2", "01 Jul 08:00:00", "10 Mar 09:00:00"},
        {"m3", "11 Mar 08:00:00", "20 Mar 09:00:00"}},
       {"m1", "m2", "m3"},
       {},
       {"2026", "2026", "2026", "2027", "2027", "2027"}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> files;
    int pid = 100;
    for (const auto& l : c.logs)
      files[l.name] =
          write(l.name, session_at(l.first, l.first, pid) + session_at(l.last, l.last, pid + 1));
    std::vector<std::string> given;
    for (const auto& n : c.given) given.push_back(files[n]);
    // warnings_ keeps growing over the runs of a test, so it is emptied to count this case's
    // warnings alone.
    warnings_.clear();
    Options o;
    o.year = 2026;
    ingest(given, o);
    if (c.read.empty()) {
      // The message is built only when the check fails, so warnings_[0] is not read while the
      // vector is empty.
      EXPECT_TRUE(warnings_.empty()) << c.what << ": " << warnings_[0];
    } else {
      std::string names;
      // The warning lists full paths in the order read, so the short names are looked up in files
      // and joined the same way.
      for (const auto& n : c.read) names += (names.empty() ? "" : ", ") + files[n];
      ASSERT_EQ(warnings_.size(), 1u) << c.what;
      EXPECT_EQ(
          warnings_[0],
          "read the logs in time order, by their first lines, not in the order given: " + names)
          << c.what;
    }
    std::vector<std::string> years;
    for (const auto& r : records("sessions.dat", 12)) years.push_back(r[10].substr(7, 4));
    EXPECT_EQ(years, c.years) << c.what;
  }
}

// The fixture's two logs given newest first make the same data files as in
// order, the session that runs from one into the other included.
TEST_F(Folder, NewestFirstGivesTheSameDataFiles) {
  // INGEST_LOGS has to be a string literal, as it is joined to the file name at compile time.
  const std::string older = INGEST_LOGS "/binkd.log.1.gz", newer = INGEST_LOGS "/binkd.log";
  const char* const names[] = {"sessions.dat", "numbered.dat", "links.dat", "transfer.dat",
                               "lines.dat"};
  auto bytes = [this](const char* name) { return read(name); };
  Options o;
  o.year = 2026;
  o.include_failed_calls = true;
  Summary want = ingest({older, newer}, o);
  EXPECT_TRUE(warnings_.empty());
  std::map<std::string, std::string> in_order;
  // Keeps the bytes of the first run, because the second run writes to the same five paths.
  for (const char* f : names) in_order[f] = bytes(f);
  Summary got = ingest({newer, older}, o);
  // The first run gave no warning, so the one here is the note about the changed order.
  EXPECT_EQ(warnings_.size(), 1u);
  for (const char* f : names) EXPECT_EQ(bytes(f), in_order[f]) << f;
  EXPECT_EQ(got.sessions, want.sessions);
  EXPECT_EQ(got.without_end, want.without_end);
  // The older log is read first, so the session that runs over into the newer one is already open
  // when its remaining lines come.
  EXPECT_EQ(got.earlier_session_lines, 0);
}

TEST_F(Folder, CountsTheLinesOfSessionsFromALogNotGiven) {
  Options o;
  o.year = 2026;
  Summary s = ingest({INGEST_LOGS "/binkd.log"}, o);
  // The sent:, done and session closed lines of the session that began in
  // binkd.log.1.gz.
  EXPECT_EQ(s.earlier_session_lines, 3);
  EXPECT_NE(summary_line(s).find(", 3 lines of sessions that began before the first log"),
            std::string::npos);
  // With the older log given as well, the same three lines find their session and are no longer
  // counted.
  EXPECT_EQ(
      ingest({INGEST_LOGS "/binkd.log.1.gz", INGEST_LOGS "/binkd.log"}, o).earlier_session_lines,
      0);
}

TEST_F(Folder, ConsoleOutputIsNoLog) {
  // What binkd wrote to its console in a poll run: no day, no seconds,
  // after blanks and a CR.
  const std::string con = INGEST_LOGS "/binkd-console.txt";
  const std::string log = write("binkd.log", session_at("14 Oct 08:00:00", "14 Oct 08:00:04", 7));
  const std::string empty = write("empty.log", "");
  struct Case {
    const char* what;
    std::vector<std::string> logs;
    int year;
    bool refused;
  };
  const Case cases[] = {
      {"alone, the year given", {con}, 2026, true},
      {"alone, the year from the file", {con}, 0, true},
      {"after a log", {log, con}, 2026, true},
      {"an empty log", {empty}, 2026, false},
      {"an empty log beside a log", {empty, log}, 0, false},
  };
  for (const auto& c : cases) {
    Options o;
    o.year = c.year;
    warnings_.clear();
    try {
      Summary s =
          ingest_logs(c.logs, o, out(), [this](const std::string& w) { warnings_.push_back(w); });
      EXPECT_FALSE(c.refused) << c.what;
      EXPECT_TRUE(warnings_.empty()) << c.what;
      EXPECT_EQ(s.sessions, c.logs.size() > 1 ? 1 : 0) << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(c.refused) << c.what << ": " << e.what();
      EXPECT_EQ(std::string(e.what()),
                "no mailer log lines in " + con + ": neither binkd's nor ifcico's log")
          << c.what;
    }
  }
}

// binkd counts a transfer within one second as one second; so does a
// session's and a link's Cps.
// The remote's texts in the report's code page: UTF-8 read as UTF-8 even
// where the reader cut it inside a character, any other text in the log's
// charset; the links take the converted texts too.
TEST_F(Folder, TextsFromTheLogInTheReportsCodePage) {
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "Ж";  // 300 bytes, cut at 255
  std::string log =
      "+ 14 Oct 08:00:00 [7] incoming session with 192.0.2.7\n"
      "- 14 Oct 08:00:01 [7] SYS \xF5\xDA\xC5\xCC\\x09\xD3\xC5\xD7\xC5\xD2\n"  // KOI8-R
      "- 14 Oct 08:00:01 [7] ZYZ " +
      long_name +
      "\n"
      "- 14 Oct 08:00:01 [7] VER Jörg/1.0 binkp/1.1\n"
      "+ 14 Oct 08:00:01 [7] addr: 2:1/7@fidonet\n"
      "+ 14 Oct 08:00:04 [7] done (from 2:1/7@fidonet, OK, S/R: 0/0 (0/0 bytes))\n";
  Options o;
  o.codepage = ftn::CodePage::cp866;
  o.log_charset = ftn::Charset::koi8r;
  ingest({write("texts.log", log)}, o);
  const std::string station = "\x93\xA7\xA5\xAB?\xE1\xA5\xA2\xA5\xE0";  // "Узел?север"
  const std::string sysop(127, '\x86');                                 // "Ж" in 866
  auto sessions = records("sessions.dat", 12);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0][3], station);
  EXPECT_EQ(sessions[0][4], sysop);
  EXPECT_EQ(sessions[0][5], "J?rg/1.0");
  auto links = records("links.dat", 13);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0][3], station);
  EXPECT_EQ(links[0][4], sysop);
  EXPECT_EQ(links[0][5], "J?rg/1.0");
}

TEST_F(Folder, ATransferWithinASecondCountsAsOneSecond) {
  struct Case {
    const char* what;
    const char* end;
    const char* bytes;  // sent/received
    const char* cps;
  };
  const Case cases[] = {
      {"within the second", "08:00:00", "100000/50000", "150000"},
      {"two seconds", "08:00:02", "100000/50000", "75000"},
      {"nothing moved", "08:00:00", "0/0", "0"},
  };
  for (const auto& c : cases) {
    std::string log = std::string("+ 14 Oct 08:00:00 [7] incoming session with 192.0.2.7\n") +
                      "+ 14 Oct 08:00:00 [7] addr: 2:1/7@fidonet\n+ 14 Oct " + c.end +
                      " [7] done (from 2:1/7@fidonet, OK, S/R: 1/1 (" + c.bytes + " bytes))\n";
    ingest({write("cps.log", log)});
    auto sessions = records("sessions.dat", 12);
    auto links = records("links.dat", 13);
    ASSERT_EQ(sessions.size(), 1u) << c.what;
    ASSERT_EQ(links.size(), 1u) << c.what;
    EXPECT_EQ(sessions[0][9], c.cps) << c.what;
    EXPECT_EQ(links[0][9], c.cps) << c.what;
    // TCP/IP has no line speed: no DCE text, whatever the CPS.
    EXPECT_EQ(sessions[0][6], "") << c.what;
    EXPECT_EQ(links[0][6], "") << c.what;
  }
}

// A session on a modem line carries its connect speed into the DCE field,
// and the summary counts it, so that the command knows to draw the speed
// line; one over TCP/IP carries none.
TEST_F(Folder, OnlyALineSessionHasALineSpeed) {
  FolderWriter w(Options{}, out());
  SessionRecord r;
  r.flags = DODOVE_SESSION_INCOMING;
  r.has_done = true;
  r.start = {2026, 10, 14, 8, 0, 0};
  r.end = {2026, 10, 14, 8, 1, 0};
  r.sent = 6000;
  r.line_speed = 33600;
  w.session(r);
  r.flags |= DODOVE_SESSION_TCPIP;
  r.line_speed = 0;
  r.sent = 6000000;  // 100000 CPS: still no DCE text
  w.session(r);
  Summary s = w.finish(0);
  EXPECT_EQ(s.line_speed_sessions, 1);
  auto sessions = records("sessions.dat", 12);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0][6], "33600");
  EXPECT_EQ(sessions[1][6], "");
  EXPECT_EQ(sessions[1][9], "100000");
}

// With day_files, each day's sessions are written again into a folder of
// that day: the same records, in the same order, split where the day of
// their start changes.
TEST_F(Folder, WritesEachDaysSessionsIntoItsOwnFiles) {
  Options o;
  o.day_files = path("days");
  Summary s = ingest(
      {std::string(INGEST_LOGS) + "/binkd.log.1.gz", std::string(INGEST_LOGS) + "/binkd.log"}, o);
  const std::vector<int64_t> want = {ftn::days_from_civil(2026, 12, 30),
                                     ftn::days_from_civil(2026, 12, 31),
                                     ftn::days_from_civil(2027, 1, 1)};
  EXPECT_EQ(s.days, want);
  // The first line of the oldest log, in the year given.
  ASSERT_TRUE(s.any_line);
  EXPECT_EQ(ftn::stamp_text(s.first_line).substr(0, 11), "30 Dec 2026");
  struct File {
    const char* name;
    size_t lines, start;  // lines a record, and the start's line
  };
  for (const File& f : {File{"sessions.dat", 12, 10}, File{"numbered.dat", 13, 11}}) {
    std::string joined;
    for (int64_t day : s.days) {
      const std::string part = "days/" + ftn::date_text(day) + "/" + f.name;
      auto records_of_day = records(part, f.lines);
      EXPECT_FALSE(records_of_day.empty()) << part;
      const std::string start = ftn::stamp_text(
          ftn::LocalTime{static_cast<int>(ftn::civil_from_days(day).year),
                         ftn::civil_from_days(day).month, ftn::civil_from_days(day).day, 0, 0, 0});
      for (const auto& r : records_of_day)
        EXPECT_EQ(r[f.start].substr(0, 11), start.substr(0, 11)) << part;
      joined += read(part);
    }
    EXPECT_EQ(joined, read(f.name)) << f.name;
  }
  // Without it, no folder.
  Summary plain = ingest({std::string(INGEST_LOGS) + "/binkd.log"});
  EXPECT_TRUE(plain.days.empty());
}

// A caller refused for its password or its IP is written as the aborted
// session it was, but its claim adds nothing to the link it named: no
// session, bytes, time, texts or files; a link named only by refused
// callers is none. The summary counts them.
TEST_F(Folder, RefusedCallersAreInNoLink) {
  const std::string log =
      "+ 14 Oct 08:00:00 [7] incoming session with 192.0.2.7\n"
      "- 14 Oct 08:00:01 [7] SYS Nightfall BBS\n"
      "+ 14 Oct 08:00:01 [7] addr: 2:5020/1042@fidonet\n"
      "+ 14 Oct 08:00:02 [7] rcvd: 0000beef.mo1 (4000, 4000.00 CPS, 2:5020/1042@fidonet)\n"
      "+ 14 Oct 08:00:04 [7] done (from 2:5020/1042@fidonet, OK, S/R: 0/1 (0/4000 bytes))\n"
      "  14 Oct 08:00:04 [7] session closed, quitting...\n"
      "+ 14 Oct 09:00:00 [8] incoming session with 203.0.113.66\n"
      "- 14 Oct 09:00:01 [8] SYS Impostor\n"
      "+ 14 Oct 09:00:01 [8] addr: 2:5020/1042@fidonet\n"
      "? 14 Oct 09:00:30 [8] `guess': incorrect password\n"
      "+ 14 Oct 09:00:30 [8] done (from 2:5020/1042@fidonet, failed, S/R: 0/0 (0/0 bytes))\n"
      "  14 Oct 09:00:30 [8] session closed, quitting...\n"
      "+ 14 Oct 10:00:00 [9] incoming session with 203.0.113.67\n"
      "+ 14 Oct 10:00:01 [9] addr: 2:5020/9@fidonet\n"
      "? 14 Oct 10:00:01 [9] addr: 2:5020/10@fidonet (not from allowed remote address)\n"
      "+ 14 Oct 10:00:20 [9] done (from 2:5020/9@fidonet, failed, S/R: 0/0 (0/0 bytes))\n"
      "  14 Oct 10:00:20 [9] session closed, quitting...\n";
  Summary s = ingest({write("refused.log", log)});
  EXPECT_EQ(s.sessions, 3);
  EXPECT_EQ(s.refused, 2);
  EXPECT_EQ(s.links, 1);
  EXPECT_NE(summary_line(s).find(", 2 sessions of refused callers (in no link's counts)"),
            std::string::npos)
      << summary_line(s);
  auto sessions = records("sessions.dat", 12);
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[1][0], std::to_string(DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING |
                                           DODOVE_SESSION_ABORTED));
  EXPECT_EQ(sessions[1][1], "2:5020/1042");
  EXPECT_EQ(sessions[1][3], "Impostor");
  EXPECT_EQ(sessions[2][1], "2:5020/9");
  auto links = records("links.dat", 13);
  ASSERT_EQ(links.size(), 1u);
  const auto& l = links[0];
  EXPECT_EQ(l[1], "2:5020/1042");
  EXPECT_EQ(l[3], "Nightfall BBS");
  EXPECT_EQ(l[8], "4000");
  EXPECT_EQ(l[10], "00:04");
  EXPECT_EQ(l[11], "14 Oct 2026 08:00:04");
  EXPECT_EQ(l[12], "1");
  auto transfer = records("transfer.dat", 17);
  ASSERT_EQ(transfer.size(), 1u);
  EXPECT_EQ(transfer[0][0], "2:5020/1042");
  EXPECT_EQ(transfer[0][3], "4000");
  EXPECT_EQ(transfer[0][10], "1");
  // Without refused callers, the summary line does not mention them.
  Summary plain = ingest({write("plain.log", kSession)});
  EXPECT_EQ(summary_line(plain).find("refused"), std::string::npos);
}

TEST(SummaryLine, CountsOneInTheSingular) {
  Summary s;
  s.sessions = 1;
  s.links = 1;
  s.failed_calls = 1;
  s.not_understood = 2;
  s.earlier_session_lines = 1;
  EXPECT_EQ(summary_line(s),
            "1 session written, 1 link, 0 sessions without an end line, 1 failed call, 2 lines "
            "not understood, 0 values clamped, 1 line of sessions that began before the first log");
  s.histories = true;
  s.in_both = 1;
  s.history_records_not_understood = 1;
  EXPECT_NE(summary_line(s).find(", 1 session in the log and the histories, 0 in the log only, 0 "
                                 "in the histories only, 1 history record not understood"),
            std::string::npos)
      << summary_line(s);
}

int64_t num(const std::string& s) {
  return std::stoll(s);
}

// Every fixture: a session's bytes are the sums of its file lines when it
// has its done line; a link's totals are the sums of its sessions; the
// transfer totals are the link totals. A refused caller's sessions are
// in no link.
TEST_F(Folder, FixturesAreConsistent) {
  const std::vector<std::vector<std::string>> fixtures = {
      {INGEST_LOGS "/binkd.log.1.gz", INGEST_LOGS "/binkd.log"},
      {INGEST_LOGS "/binkd-0.9.log"},
      {INGEST_LOGS "/binkd-1.0.log"},
  };
  for (const auto& logs : fixtures) {
    struct Check : SessionSink {
      void session(const SessionRecord& s) override {
        // The "done" line's totals are the files' sums by class.
        if (s.has_done) {
          EXPECT_EQ(s.sent, s.files.total(kSent)) << s.address;
          EXPECT_EQ(s.received, s.files.total(kReceived)) << s.address;
        }
        if (s.refused) {
          auto& t = refused[s.address];
          t[0] += s.sent;
          t[1] += s.received;
          t[2] += 1;
        }
        ++n;
      }
      int n = 0;
      std::map<std::string, std::array<int64_t, 3>> refused;  // sent, received, count
    } check;
    BinkdReader reader(false, check);
    reader.set_year(2026);
    for (const auto& log : logs) {
      LogFile f;
      ASSERT_TRUE(f.open(log));
      std::string_view line;
      for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;)
        if (r == LogFile::kLine) reader.line(line);
    }
    reader.finish();
    EXPECT_GT(check.n, 0);

    Options o;
    o.include_failed_calls = true;
    Summary s = ingest(logs, o);
    std::map<std::string, std::array<int64_t, 3>> from_sessions;  // sent, received, count
    for (const auto& r : records("sessions.dat", 12)) {
      if (r[1].find(':') == std::string::npos || r[1].find('/') == std::string::npos) continue;
      auto& t = from_sessions[r[1]];
      t[0] += num(r[7]);
      t[1] += num(r[8]);
      t[2] += 1;
    }
    for (const auto& [address, r] : check.refused) {
      auto& t = from_sessions[address];
      for (size_t i = 0; i < 3; ++i) t[i] -= r[i];
      if (t[2] == 0) from_sessions.erase(address);
    }
    auto links = records("links.dat", 13);
    auto transfer = records("transfer.dat", 17);
    ASSERT_EQ(links.size(), from_sessions.size());
    ASSERT_EQ(transfer.size(), links.size());
    EXPECT_EQ(s.links, static_cast<int64_t>(links.size()));
    for (size_t i = 0; i < links.size(); ++i) {
      const auto& l = links[i];
      const auto& t = transfer[i];
      ASSERT_TRUE(from_sessions.count(l[1])) << l[1];
      EXPECT_EQ(num(l[7]), from_sessions[l[1]][0]) << l[1];
      EXPECT_EQ(num(l[8]), from_sessions[l[1]][1]) << l[1];
      EXPECT_EQ(num(l[12]), from_sessions[l[1]][2]) << l[1];
      EXPECT_EQ(t[0], l[1]);
      EXPECT_EQ(num(t[2]) + num(t[4]) + num(t[6]) + num(t[8]), num(l[7])) << l[1];  // sent
      EXPECT_EQ(num(t[1]) + num(t[3]) + num(t[5]) + num(t[7]), num(l[8])) << l[1];  // received
    }
  }
}

}  // namespace
}  // namespace ingest
