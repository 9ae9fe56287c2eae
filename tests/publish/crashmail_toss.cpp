// dodove's packets tossed by the real tosser: crashmail imports them from a
// folder tossed without security into *.MSG areas of a configuration made
// here, and the stored messages are read back. crashwrite makes the same
// message for comparing the headers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "packet_reader.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using packet_test::as_message_text;
using packet_test::read_packet;
using packet_test::u16;

// The program name and version as they must stand in both the PID kludge and the tearline of a
// message.
const std::string kProgram = std::string("dodove ") + DODOVE_VERSION;

struct Ran {
  int status = -1;  // the exit code, or -1 when it did not end by itself
  std::string out;  // standard output, read through a pipe
};

// Runs a program with a time limit; one that runs longer is ended by its
// process id. Standard error goes to the test's own.
Ran run(const std::vector<std::string>& argv, const fs::path& cwd, int seconds = 30) {
  // The status of -1 set by default is also what a failed pipe returns.
  Ran r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    // Descriptor 1 becomes the pipe's write end. Both originals are then closed, so the pipe
    // reaches its end once the program's own output is closed.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // Relative names in the arguments, such as "pkt", are resolved from cwd. _exit leaves without
    // running the exit handlers or flushing the buffers copied from the test process. The caller
    // sees 126 for a failed chdir and 127 for a failed execv.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // The pointers refer to argv's own strings, which live until execv replaces the process. execv
    // does not search PATH, so argv[0] must be a path.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held the write end open, read would never report the end of the output.
  close(out[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[4096];
  bool timed_out = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The remaining time is cut to whole milliseconds, so less than one left counts as timed out.
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    // Neither a poll that ran out nor an interrupted one ends the loop here; the next round works
    // out the time left and decides.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(out[0], buf, sizeof buf);
    // 0 is the end of the output, the usual way out of the loop.
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child in both cases, after a kill too, so no zombie stays behind.
  waitpid(pid, &status, 0);
  // A program ended by a signal keeps -1, which no exit code can equal.
  if (!timed_out && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

struct Stored {
  std::string from, to, subject, text;
};

// A *.MSG message: the 190-byte header, then the text up to its NUL.
Stored read_stored(const fs::path& file) {
  std::string b = support::read_file(file.string());
  auto field = [&](size_t at, size_t size) {
    std::string s = b.substr(at, size);
    return s.substr(0, s.find('\0'));
  };
  Stored m;
  if (b.size() < 190) return m;
  m.from = field(0, 36);
  m.to = field(36, 36);
  m.subject = field(72, 72);
  m.text = b.substr(190);
  m.text = m.text.substr(0, m.text.find('\0'));
  return m;
}

class Tosser : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"inb", "outb", "tmp", "pkt", "msg", "bad", "cw"})
      fs::create_directories(dir_ / sub);
    const std::string t = dir_.string();
    std::ofstream(dir_ / "cm.prefs") << "SYSOP \"Test Sysop\"\n"
                                     << "LOGFILE \"" << t << "/crashmail.log\"\n"
                                     << "LOGLEVEL 5\n"
                                     << "DUPEFILE \"" << t << "/dupes\" 200\n"
                                     << "DUPEMODE KILL\n"
                                     << "DEFAULTZONE 2\n"
                                     << "INBOUND \"" << t << "/inb\"\n"
                                     << "OUTBOUND \"" << t << "/outb\"\n"
                                     << "TEMPDIR \"" << t << "/tmp\"\n"
                                     << "CREATEPKTDIR \"" << t << "/tmp\"\n"
                                     << "PACKETDIR \"" << t << "/outb\"\n"
                                     << "STATSFILE \"" << t << "/stats\"\n"
                                     << "AKA 2:5020/1.0\n"
                                     << "DOMAIN \"FidoNet\"\n"
                                     << "AREA \"BINKD.STAT\" 2:5020/1.0 MSG \"" << t << "/msg\"\n"
                                     << "AREA \"BAD\" 2:5020/1.0 MSG \"" << t << "/bad\"\n";
  }
  void TearDown() override {
    if (HasFailure()) folder_.keep();
  }

  // Runs in dir_, so "pkt" or "short.txt" among the arguments means the entry in the test's
  // folder.
  Ran dodove(std::vector<std::string> args) {
    args.insert(args.begin(), DODOVE_CLI);
    return run(args, dir_);
  }

  // Tosses every packet in pkt/; returns crashmail's counts by name.
  std::map<std::string, int> toss() {
    Ran r = run({CRASHMAIL, "SETTINGS", (dir_ / "cm.prefs").string(), "TOSSDIR",
                 (dir_ / "pkt").string(), "NOSECURITY"},
                dir_);
    EXPECT_EQ(r.status, 0) << r.out;
    std::map<std::string, int> counts;
    // A line such as "Imported messages: 1" becomes counts["Imported messages"] = 1. The character
    // class takes in blanks too, so an indented name matches with its indent, which is erased
    // below. A name that was not printed reads as 0 through the map's operator[].
    static const std::regex count("([A-Za-z ]+ messages): +([0-9]+)");
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), count), end; i != end; ++i) {
      std::string name = (*i)[1];
      name.erase(0, name.find_first_not_of(' '));
      counts[name] = std::stoi((*i)[2]);
    }
    return counts;
  }

  // The area's messages in the order they were stored.
  std::vector<Stored> stored(const char* area) const {
    // The number comes first in the pair so that sorting goes by value: 10.msg follows 9.msg,
    // where sorting by name would put it before 2.msg. A .msg file whose name does not start with
    // a number makes stoi throw.
    std::vector<std::pair<int, fs::path>> files;
    for (const auto& e : fs::directory_iterator(dir_ / area))
      if (e.path().extension() == ".msg")
        files.emplace_back(std::stoi(e.path().stem().string()), e.path());
    std::sort(files.begin(), files.end());
    std::vector<Stored> out;
    for (const auto& [n, path] : files) out.push_back(read_stored(path));
    return out;
  }

  // The packets in a folder (not dodove's serial file beside them).
  std::vector<fs::path> packets(const char* sub) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_ / sub))
      if (e.path().extension() == ".pkt") out.push_back(e.path());
    return out;
  }

  support::TempFolder folder_{"crashmail-toss"};
  const fs::path& dir_ = folder_.dir();
};

// The stored text of one of our messages, taken apart: the tosser keeps
// the kludges and drops the AREA line; after the origin it may add
// SEEN-BY and PATH lines, and nothing else.
struct Body {
  // The eight hex digits after the address in the MSGID.
  std::string serial;
  // What stands between the last kludge and the tearline, with its carriage returns.
  std::string report;
};

Body our_body(const std::string& text, const std::string& origin,
              const std::string& charset = "CP437 2") {
  const std::regex head(
      "^\x01MSGID: 2:5020/1 ([0-9a-f]{8})\r\x01PID: ([^\r]*)\r\x01TZUTC: (-?[0-9]{4})\r"
      "\x01"
      "CHRS: " +
      charset + "\r");
  std::smatch m;
  Body b;
  EXPECT_TRUE(std::regex_search(text, m, head)) << text.substr(0, 120);
  if (m.empty()) return b;
  EXPECT_EQ(m[2].str(), kProgram);
  b.serial = m[1];
  const std::string tail = "--- " + kProgram + "\r * Origin: " + origin + " (2:5020/1)\r";
  size_t at = text.find(tail, m.length(0));
  EXPECT_NE(at, std::string::npos) << "no tearline and origin";
  if (at == std::string::npos) return b;
  b.report = text.substr(m.length(0), at - m.length(0));
  std::string after = text.substr(at + tail.size());
  for (size_t i = 0; i < after.size();) {
    size_t end = after.find('\r', i);
    std::string line = after.substr(i, end - i);
    EXPECT_TRUE(line.rfind("SEEN-BY:", 0) == 0 || line.rfind("\x01PATH:", 0) == 0) << line;
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return b;
}

TEST_F(Tosser, StatsPacketArrivesAsTheReport) {
  const std::string logs = LOGS;
  // The report goes to standard output (a pipe) and into the packet.
  Ran r = dodove({"stats", logs + "/binkd.log.1.gz", logs + "/binkd.log", "--year", "2026",
                  "--report", "-", "--pkt", "pkt", "--area", "BINKD.STAT", "--from-address",
                  "2:5020/1", "--subject", "binkd statistics", "--origin", "Test node",
                  "--max-message-bytes", "65536"});
  ASSERT_EQ(r.status, 0);
  const std::string report = support::read_file(std::string(GOLDEN) + "/expected/stats_binkd.txt");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(r.out, report) << "standard output is not the report alone";
  ASSERT_EQ(packets("pkt").size(), 1u);
  EXPECT_TRUE(
      std::regex_match(packets("pkt")[0].filename().string(), std::regex("[0-9a-f]{8}\\.pkt")));

  auto counts = toss();
  EXPECT_EQ(counts["Imported messages"], 1);
  EXPECT_EQ(counts["Bad messages"], 0);
  EXPECT_TRUE(packets("pkt").empty());
  auto messages = stored("msg");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].from, "dodove");
  EXPECT_EQ(messages[0].to, "All");
  EXPECT_EQ(messages[0].subject, "binkd statistics");
  Body body = our_body(messages[0].text, "Test node");
  EXPECT_EQ(body.report, as_message_text(report));
  EXPECT_TRUE(stored("bad").empty());
}

// Names, subject and origin typed in UTF-8 reach the stored message in the
// report's code page, one byte a character, and are cut by characters; what
// the page lacks is a '?'.
TEST_F(Tosser, TypedTextsArriveInTheReportsCodePage) {
  setenv("LC_ALL", "C.UTF-8", 1);
  const std::string logs = LOGS;
  const std::string zhe40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "Ж";
    return s;
  }();
  struct Case {
    const char* page;
    std::string from_name, subject, origin;
    std::string from, want_subject, want_origin;
  } cases[] = {
      {"437", "Jörg Müller", "Статистика binkd ÄÖ", "Узел Jörg", "J\x94rg M\x81ller",
       "?????????? binkd \x8E\x99", "???? J\x94rg"},
      {"866", "Jörg Müller", "Статистика binkd ÄÖ", "Узел Jörg", "J?rg M?ller",
       "\x91\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA0 binkd ??", "\x93\xA7\xA5\xAB J?rg"},
      // 40 characters: the name cut at 35, the subject kept, in 866.
      {"866", zhe40, zhe40, "Узел", std::string(35, '\x86'), std::string(40, '\x86'),
       "\x93\xA7\xA5\xAB"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "msg");
    fs::create_directories(dir_ / "msg");
    Ran r = dodove({"stats",
                    logs + "/binkd.log",
                    "--year",
                    "2026",
                    "--codepage",
                    c.page,
                    "--pkt",
                    "pkt",
                    "--area",
                    "BINKD.STAT",
                    "--from-address",
                    "2:5020/1",
                    "--from-name",
                    c.from_name,
                    "--subject",
                    c.subject,
                    "--origin",
                    c.origin,
                    "--max-message-bytes",
                    "65536"});
    ASSERT_EQ(r.status, 0) << c.page;
    toss();
    auto messages = stored("msg");
    ASSERT_EQ(messages.size(), 1u) << c.page;
    EXPECT_EQ(messages[0].from, c.from) << c.page;
    EXPECT_EQ(messages[0].subject, c.want_subject) << c.page;
    Body body = our_body(messages[0].text, c.want_origin, std::string("CP") + c.page + " 2");
    EXPECT_FALSE(body.report.empty()) << c.page;
  }
}

TEST_F(Tosser, SplitReportArrivesWholeAndInOrder) {
  const std::string report_path = std::string(GOLDEN) + "/expected/demo_report.txt";
  Ran r = dodove({"post", report_path, "--pkt", "pkt", "--area", "BINKD.STAT", "--from-address",
                  "2:5020/1", "--origin", "Test node", "--max-message-bytes", "3000"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.empty());
  auto counts = toss();
  auto messages = stored("msg");
  ASSERT_GE(messages.size(), 5u);
  EXPECT_EQ(counts["Imported messages"], static_cast<int>(messages.size()));
  std::string whole;
  std::vector<std::string> serials;
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].subject, "Mailer statistics [" + std::to_string(i + 1) + "/" +
                                       std::to_string(messages.size()) + "]");
    Body body = our_body(messages[i].text, "Test node");
    // A part ends at a line end, and the next starts a table or chart.
    EXPECT_EQ(body.report.back(), '\r');
    whole += body.report;
    serials.push_back(body.serial);
  }
  EXPECT_EQ(whole, as_message_text(support::read_file(report_path)));
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::unique(serials.begin(), serials.end()), serials.end());
}

TEST_F(Tosser, BackToBackRunsAreNoDupes) {
  folder_.write("short.txt", "one line\r\n");
  const std::vector<std::string> post = {"post",   "short.txt",  "--pkt",          "pkt",
                                         "--area", "BINKD.STAT", "--from-address", "2:5020/1"};
  // The tosser's dupe check is on: the same packet a second time is a dupe.
  ASSERT_EQ(dodove(post).status, 0);
  fs::path first = packets("pkt").at(0);
  fs::copy_file(first, dir_ / "cw" / "again.pkt");
  EXPECT_EQ(toss()["Imported messages"], 1);
  fs::rename(dir_ / "cw" / "again.pkt", dir_ / "pkt" / first.filename());
  EXPECT_EQ(toss()["Duplicate messages"], 1);
  // Two runs one after the other: two messages, no dupe.
  ASSERT_EQ(dodove(post).status, 0);
  ASSERT_EQ(dodove(post).status, 0);
  EXPECT_EQ(packets("pkt").size(), 2u);
  auto counts = toss();
  EXPECT_EQ(counts["Imported messages"], 2);
  EXPECT_EQ(counts["Duplicate messages"], 0);
  EXPECT_EQ(stored("msg").size(), 3u);
}

TEST_F(Tosser, PostsStartedTogetherAreNoDupes) {
  // Two posts into one inbound at the same moment, a hundred times over:
  // every message gets a MSGID of its own, so the tosser's dupe check
  // (DUPEMODE KILL) lets all of them in.
  folder_.write("short.txt", "one line\r\n");
  const std::vector<std::string> post = {DODOVE_CLI, "post",   "short.txt",  "--pkt",
                                         "pkt",      "--area", "BINKD.STAT", "--from-address",
                                         "2:5020/1"};
  constexpr int kPairs = 100;
  for (int i = 0; i < kPairs; ++i) {
    pid_t pids[2];
    for (pid_t& pid : pids) {
      pid = fork();
      if (pid == 0) {
        if (chdir(dir_.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : post) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
      }
    }
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pair " << i;
    }
  }
  EXPECT_EQ(packets("pkt").size(), 2u * kPairs);
  auto counts = toss();
  EXPECT_EQ(counts["Imported messages"], 2 * kPairs);
  EXPECT_EQ(counts["Duplicate messages"], 0);
  std::vector<std::string> serials;
  for (const Stored& m : stored("msg"))
    serials.push_back(our_body(m.text, "Mailer statistics by dodove").serial);
  ASSERT_EQ(serials.size(), 2u * kPairs);
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::unique(serials.begin(), serials.end()), serials.end());
}

TEST_F(Tosser, HeaderAgreesWithCrashwrite) {
  folder_.write("text.txt", "Line one\n\xC9\xCD\xCD\xBB box\n\xC8\xCD\xCD\xBC\nlast line\n");
  Ran cw = run({CRASHWRITE,         "DIR",      "cw",         "FROMNAME", "Test Sysop", "FROMADDR",
                "2:5020/1.5",       "TOADDR",   "2:5020/1",   "TONAME",   "All",        "SUBJECT",
                "binkd statistics", "AREA",     "BINKD.STAT", "ORIGIN",   "Test node",  "TEXT",
                "text.txt",         "PASSWORD", "secret"},
               dir_);
  ASSERT_EQ(cw.status, 0);
  Ran ours =
      dodove({"post", "text.txt", "--pkt", "pkt", "--area", "BINKD.STAT", "--from-address",
              "2:5020/1.5", "--to-address", "2:5020/1", "--from-name", "Test Sysop", "--subject",
              "binkd statistics", "--origin", "Test node", "--pkt-password", "secret"});
  ASSERT_EQ(ours.status, 0);
  ASSERT_EQ(packets("cw").size(), 1u);
  ASSERT_EQ(packets("pkt").size(), 1u);
  auto theirs = read_packet(support::read_file(packets("cw")[0].string()));
  auto mine = read_packet(support::read_file(packets("pkt")[0].string()));
  ASSERT_TRUE(theirs);
  ASSERT_TRUE(mine);

  // Every header byte but the time (4 to 15), the product code (24, 42)
  // and the revision (25, 43).
  for (size_t at = 0; at < 58; ++at) {
    if ((at >= 4 && at < 16) || at == 24 || at == 25 || at == 42 || at == 43) continue;
    EXPECT_EQ(mine->header[at], theirs->header[at]) << "header byte " << at;
  }
  EXPECT_EQ(u16(mine->header, 46), 2);  // zone
  EXPECT_EQ(u16(mine->header, 50), 5);  // point
  EXPECT_EQ(u16(mine->header, 44), 1);  // capability word
  EXPECT_EQ(mine->header.substr(26, 8), std::string("secret\0\0", 8));
  // Our time in the header is the message's DateTime.
  char date[32];
  std::snprintf(date, sizeof date, "%02d %s %02d  %02d:%02d:%02d", u16(mine->header, 8),
                std::string("JanFebMarAprMayJunJulAugSepOctNovDec")
                    .substr(3 * u16(mine->header, 6), 3)
                    .c_str(),
                u16(mine->header, 4) % 100, u16(mine->header, 10), u16(mine->header, 12),
                u16(mine->header, 14));
  ASSERT_EQ(mine->messages.size(), 1u);
  ASSERT_EQ(theirs->messages.size(), 1u);
  const auto& a = mine->messages[0];
  const auto& b = theirs->messages[0];
  EXPECT_EQ(a.date, date);
  EXPECT_EQ(a.orig_node, b.orig_node);
  EXPECT_EQ(a.dest_node, b.dest_node);
  EXPECT_EQ(a.orig_net, b.orig_net);
  EXPECT_EQ(a.dest_net, b.dest_net);
  EXPECT_EQ(a.attribute, b.attribute);
  EXPECT_EQ(a.cost, b.cost);
  EXPECT_EQ(a.to, b.to);
  EXPECT_EQ(a.from, b.from);
  EXPECT_EQ(a.subject, b.subject);

  // The same AREA line and MSGID address, the same body after the kludges
  // up to the tearline, the same origin line.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
      size_t end = text.find('\r', i);
      out.push_back(text.substr(i, end - i));
      if (end == std::string::npos) break;
      i = end + 1;
    }
    return out;
  };
  auto body = [](std::vector<std::string> l) {
    std::vector<std::string> out;
    for (const auto& line : l)
      if (!line.empty() && line[0] != '\x01' && line.rfind("--- ", 0) != 0) out.push_back(line);
    return out;
  };
  auto la = lines(a.text), lb = lines(b.text);
  ASSERT_GE(la.size(), 3u);
  EXPECT_EQ(la[0], lb[0]);
  EXPECT_EQ(la[1].substr(0, 19), lb[1].substr(0, 19));  // "\x01MSGID: 2:5020/1.5 "
  EXPECT_EQ(body(la), body(lb));
  EXPECT_EQ(la.back(), " * Origin: Test node (2:5020/1.5)");

  // crashmail takes both.
  fs::rename(packets("cw")[0], dir_ / "pkt" / "00000001.pkt");
  auto counts = toss();
  EXPECT_EQ(counts["Imported messages"], 2);
  EXPECT_EQ(counts["Bad messages"], 0);
}

}  // namespace
