// The command under a hostile hand: killed with SIGKILL at random moments,
// ended by SIGINT, SIGTERM and SIGHUP, run twice at once, and given a full
// disk. Whatever a reader finds under a final name (a page, a packet) is
// complete, the old files are intact, nothing is left behind that the next
// run does not remove, and a run that fails says so and leaves the report
// as it was. The command runs as a sysop runs it, on a generated binkd log
// of some tens of MB; every run is bounded in time and ended by its pid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "publish/packet_reader.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A started dodove: its pid, standard error in a file.
struct Child {
  pid_t pid = -1;
  fs::path err;
};

Child start(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmp,
            const fs::path& err) {
  Child c{-1, err};
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TMPDIR", tmp.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 1);
    dup2(e, 2);
    std::vector<char*> argv = {const_cast<char*>(DODOVE_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return c;
}

// Waits at most a minute; the wait status, or -1 after ending a child that
// ran longer.
int wait_for(const Child& c) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(c.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

bool exited(int status, int code) {
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A binkd log of about mb megabytes: one session every 30 seconds from the
// first of January on, 500 links, each session's lines in a row.
void write_log(const fs::path& path, int mb) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar"};
  std::ofstream out(path, std::ios::binary);
  std::string buf;
  char line[256];
  long t = 0;
  for (unsigned s = 0; buf.size() < static_cast<size_t>(mb) << 20; ++s, t += 30) {
    const unsigned pid = 1000 + s % 30000, node = 1 + s % 500;
    auto stamp = [&](char mark, long at) {
      int day = static_cast<int>(at / 86400), month = day / 31;
      return std::snprintf(line, sizeof line, "%c %02d %s %02ld:%02ld:%02ld [%u] ", mark,
                           day % 31 + 1, kMonths[month], at / 3600 % 24, at / 60 % 60, at % 60,
                           pid);
    };
    auto add = [&](char mark, long at, const std::string& text) {
      int n = stamp(mark, at);
      buf.append(line, static_cast<size_t>(n)).append(text).push_back('\n');
    };
    const std::string addr = "2:5020/" + std::to_string(node) + "@fidonet";
    const std::string bytes = std::to_string(1000 + node);
    add('+', t, "incoming session with 198.51.100." + std::to_string(node % 250));
    add('-', t + 1, "SYS Station " + std::to_string(node));
    add('-', t + 1, "ZYZ Sysop " + std::to_string(node));
    add('+', t + 1, "addr: " + addr);
    add('+', t + 2,
        "rcvd: 0000" + std::to_string(1000 + s % 9000) + ".pkt (" + bytes + ", " + bytes +
            ".00 CPS, " + addr + ")");
    add('+', t + 3, "done (from " + addr + ", OK, S/R: 0/1 (0/" + bytes + " bytes))");
    add(' ', t + 3, "session closed, quitting...");
  }
  out << buf;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> named_like(const fs::path& dir, const std::string& pattern) {
  std::vector<std::string> v;
  const std::regex re(pattern);
  for (const std::string& n : names_in(dir))
    if (std::regex_match(n, re)) v.push_back(n);
  return v;
}

// A page without the moment it was made, which two runs do not share.
std::string without_made(const std::string& page) {
  return std::regex_replace(page, std::regex("<dt>Made</dt><dd>[^<]*</dd>"), "");
}

// The report texts a packet carries, between each message's kludges and
// its tearline; empty when the packet is not whole.
std::string packet_report(const std::string& bytes) {
  auto p = packet_test::read_packet(bytes);
  if (!p || p->messages.empty()) return "";
  std::string all;
  for (const auto& m : p->messages) {
    const size_t chrs = m.text.find(
        "\x01"
        "CHRS: ");
    const size_t body = chrs == std::string::npos ? chrs : m.text.find('\r', chrs);
    const size_t tear = m.text.rfind("\r--- dodove ");
    if (body == std::string::npos || tear == std::string::npos || tear < body) return "";
    all += m.text.substr(body + 1, tear - body);
  }
  return all;
}

std::set<std::string> msgids(const std::string& bytes) {
  std::set<std::string> ids;
  auto p = packet_test::read_packet(bytes);
  if (!p) return ids;
  static const std::regex id("\x01MSGID: ([^\r]*)\r");
  for (const auto& m : p->messages) {
    std::smatch got;
    if (std::regex_search(m.text, got, id)) ids.insert(got[1]);
  }
  return ids;
}

class Reliability : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_folder_ = new support::TempFolder("dodove-reliability-log");
    write_log(log_folder_->path("binkd.log"), 30);
  }
  static void TearDownTestSuite() {
    delete log_folder_;
    log_folder_ = nullptr;
  }
  void SetUp() override {
    for (const char* sub : {"tmp", "web", "inbound"}) fs::create_directories(dir_ / sub);
  }
  void TearDown() override {
    if (HasFailure()) folder_.keep();
  }

  static std::string log() { return log_folder_->path("binkd.log").string(); }

  // stats on the whole log, its reports of one day into report.txt, a
  // page and a packet of them.
  std::vector<std::string> stats_args(const std::string& report = "report.txt") const {
    return {"stats",
            log(),
            "--year",
            "2026",
            "--since",
            "2026-01-05",
            "--until",
            "2026-01-05",
            "--report",
            report,
            "--html",
            "web/binkd.html",
            "--pkt",
            "inbound",
            "--area",
            "BINKD.STAT",
            "--from-address",
            "2:5020/1",
            "--max-message-bytes",
            "100000000"};
  }

  Child run(const std::vector<std::string>& args, const std::string& err = "err.txt") const {
    return start(args, dir_, dir_ / "tmp", dir_ / err);
  }
  int run_to_end(const std::vector<std::string>& args, const std::string& err = "err.txt") const {
    return wait_for(run(args, err));
  }
  std::string err(const std::string& name = "err.txt") const { return folder_.read(name); }

  static support::TempFolder* log_folder_;
  support::TempFolder folder_{"dodove-reliability"};
  const fs::path& dir_ = folder_.dir();
};

support::TempFolder* Reliability::log_folder_ = nullptr;

// ---- kill -9 at random moments -----------------------------------------

TEST_F(Reliability, KilledStatsLeavesWholeFilesOrTheOldOnes) {
  // A complete run first: the old page, packet and report the kills must
  // leave intact, and what a complete new page and packet hold.
  auto t0 = Clock::now();
  ASSERT_TRUE(exited(run_to_end(stats_args()), 0)) << err();
  const auto full = Clock::now() - t0;
  const std::string old_report = folder_.read("report.txt");
  const std::string old_page = folder_.read("web/binkd.html");
  const std::vector<std::string> old_packets = named_like(dir_ / "inbound", "[0-9a-f]{8}\\.pkt");
  ASSERT_EQ(old_packets.size(), 1u);
  const std::string old_packet = folder_.read("inbound/" + old_packets[0]);
  const std::string report_text = packet_report(old_packet);
  ASSERT_FALSE(report_text.empty());
  ASSERT_FALSE(old_page.empty());

  std::mt19937 random(std::random_device{}());
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(full).count();
  std::printf("a whole run takes %lld ms; seed %u\n", static_cast<long long>(micros / 1000),
              static_cast<unsigned>(random()));
  // At least a dozen kills, as many as 20 s allow (a run under the
  // sanitizers takes longer), a hundred at most.
  const auto bound = Clock::now() + std::chrono::seconds(20);
  int kills = 0;
  for (; kills < 100 && (kills < 12 || Clock::now() < bound); ++kills) {
    Child c = run(stats_args());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (micros + 1)));
    kill(c.pid, SIGKILL);
    wait_for(c);
    // The page is the old one or a whole new one.
    const std::string page = folder_.read("web/binkd.html");
    EXPECT_TRUE(page == old_page || without_made(page) == without_made(old_page))
        << "kill " << kills << ": a page of " << page.size() << " bytes";
    // Every packet under a packet's name is whole; the old one is as it was.
    for (const std::string& p : named_like(dir_ / "inbound", "[0-9a-f]{8}\\.pkt")) {
      const std::string bytes = folder_.read("inbound/" + p);
      EXPECT_EQ(packet_report(bytes), report_text) << "kill " << kills << ": " << p;
    }
    EXPECT_EQ(folder_.read("inbound/" + old_packets[0]), old_packet);
    // Packets are written without a name until whole: nothing else there.
    EXPECT_TRUE(named_like(dir_ / "inbound", ".*\\.tmp").empty()) << "kill " << kills;
    // The report keeps what it held.
    EXPECT_EQ(folder_.read("report.txt").compare(0, old_report.size(), old_report), 0)
        << "kill " << kills;
    if (HasFailure()) break;
  }
  std::printf("%d kills\n", kills);
  // The next run removes what the killed ones left in the temporary folder,
  // and takes out of the report what a killed run appended before it was
  // done: the report holds whole runs' reports only (those of the runs
  // killed after they were done among them).
  ASSERT_TRUE(exited(run_to_end(stats_args()), 0)) << err();
  EXPECT_EQ(names_in(dir_ / "tmp"), std::vector<std::string>{});
  const std::string report = folder_.read("report.txt");
  std::string runs;
  while (runs.size() < report.size()) runs += old_report;
  EXPECT_TRUE(report == runs) << report.size() << " bytes, not whole runs of " << old_report.size();
  std::printf("the report holds %zu whole runs\n", report.size() / old_report.size());
  EXPECT_FALSE(fs::exists(dir_ / ".report.txt.dodove-run"));
}

TEST_F(Reliability, KilledPostLeavesWholePacketsOrNone) {
  // A report of some MB, posted in messages of 64 KB.
  std::string report;
  const std::string table = support::read_file(std::string(GOLDEN) + "/expected/demo_report.txt");
  ASSERT_FALSE(table.empty());
  while (report.size() < (8u << 20)) report += table;
  folder_.write("big.txt", report);
  const std::vector<std::string> post = {"post",           "big.txt",  "--pkt",
                                         "inbound",        "--area",   "BINKD.STAT",
                                         "--from-address", "2:5020/1", "--max-message-bytes",
                                         "100000000"};
  auto t0 = Clock::now();
  ASSERT_TRUE(exited(run_to_end(post), 0)) << err();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
  const std::vector<std::string> first = named_like(dir_ / "inbound", "[0-9a-f]{8}\\.pkt");
  ASSERT_EQ(first.size(), 1u);
  const std::string old_packet = folder_.read("inbound/" + first[0]);
  const std::string text = packet_report(old_packet);
  ASSERT_FALSE(text.empty());

  std::mt19937 random(std::random_device{}());
  const auto bound = Clock::now() + std::chrono::seconds(20);
  int kills = 0;
  for (; kills < 50 && (kills < 12 || Clock::now() < bound); ++kills) {
    Child c = run(post);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (micros + 1)));
    kill(c.pid, SIGKILL);
    wait_for(c);
    for (const std::string& p : named_like(dir_ / "inbound", "[0-9a-f]{8}\\.pkt"))
      EXPECT_EQ(packet_report(folder_.read("inbound/" + p)), text) << "kill " << kills << ": " << p;
    EXPECT_EQ(folder_.read("inbound/" + first[0]), old_packet);
    EXPECT_TRUE(named_like(dir_ / "inbound", ".*\\.tmp").empty()) << "kill " << kills;
    if (HasFailure()) break;
  }
  std::printf("%d kills\n", kills);
}

// ---- SIGINT, SIGTERM, SIGHUP ---------------------------------------------

TEST_F(Reliability, SignalsLeaveNothingBehind) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Child c = run(stats_args());
    // Until the run has made its temporary folder, then a little longer.
    const auto bound = Clock::now() + std::chrono::seconds(20);
    while (names_in(dir_ / "tmp").empty() && Clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(c.pid, sig);
    const int status = wait_for(c);
    EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "signal " << sig << ": status " << status;
    EXPECT_TRUE(names_in(dir_ / "tmp").empty()) << "signal " << sig;
    EXPECT_TRUE(named_like(dir_ / "web", ".*\\.tmp").empty()) << "signal " << sig;
    EXPECT_TRUE(named_like(dir_ / "inbound", ".*\\.tmp").empty()) << "signal " << sig;
  }
}

TEST_F(Reliability, TheNextRunRemovesWhatAKillLeft) {
  Child c = run(stats_args());
  const auto bound = Clock::now() + std::chrono::seconds(20);
  while (names_in(dir_ / "tmp").empty() && Clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(c.pid, SIGKILL);
  wait_for(c);
  ASSERT_FALSE(names_in(dir_ / "tmp").empty()) << "the kill left no folder to remove";
  ASSERT_TRUE(exited(run_to_end(stats_args()), 0)) << err();
  EXPECT_TRUE(names_in(dir_ / "tmp").empty());
}

// ---- Two runs at once ----------------------------------------------------

TEST_F(Reliability, TwoStatsIntoOneReportFollowEachOther) {
  // What one run appends, alone.
  std::vector<std::string> args = {"stats", log(), "--year", "2026", "--report", "alone.txt"};
  ASSERT_TRUE(exited(run_to_end(args), 0)) << err();
  const std::string alone = folder_.read("alone.txt");
  ASSERT_GT(alone.size(), 1u << 20);
  for (int round = 0; round < 3; ++round) {
    fs::remove(dir_ / "both.txt");
    args[5] = "both.txt";
    Child a = run(args, "a.txt"), b = run(args, "b.txt");
    EXPECT_TRUE(exited(wait_for(a), 0)) << err("a.txt");
    EXPECT_TRUE(exited(wait_for(b), 0)) << err("b.txt");
    const std::string both = folder_.read("both.txt");
    EXPECT_EQ(both.size(), 2 * alone.size()) << "round " << round;
    EXPECT_TRUE(both == alone + alone) << "round " << round << ": the two runs' tables mixed";
  }
}

TEST_F(Reliability, ManyPostsIntoOneInboundTakeMsgidsOfTheirOwn) {
  folder_.write("short.txt", "one line\r\n");
  const std::vector<std::string> post = {"post",   "short.txt",  "--pkt",          "inbound",
                                         "--area", "BINKD.STAT", "--from-address", "2:5020/1"};
  std::vector<Child> posts;
  for (int i = 0; i < 24; ++i) posts.push_back(run(post, "post" + std::to_string(i) + ".txt"));
  for (const Child& c : posts) EXPECT_TRUE(exited(wait_for(c), 0));
  std::set<std::string> ids;
  const auto packets = named_like(dir_ / "inbound", "[0-9a-f]{8}\\.pkt");
  EXPECT_EQ(packets.size(), 24u);
  for (const std::string& p : packets)
    for (const std::string& id : msgids(folder_.read("inbound/" + p)))
      EXPECT_TRUE(ids.insert(id).second) << "MSGID " << id << " twice";
  EXPECT_EQ(ids.size(), 24u);
}

// ---- A full disk ---------------------------------------------------------

// Runs a shell script in a mount namespace of its own, with a tmpfs of
// `kb` kilobytes at `mount`; false when this machine cannot make one.
bool in_small_tmpfs(const fs::path& mount, int kb, const std::string& script) {
  static const bool can = std::system("unshare --mount true >/dev/null 2>&1") == 0;
  if (!can) return false;
  fs::create_directories(mount);
  const std::string cmd = "unshare --mount sh -c 'mount -t tmpfs -o size=" + std::to_string(kb) +
                          "k none \"" + mount.string() + "\" && " + script + "'";
  return std::system(cmd.c_str()) == 0;
}

TEST_F(Reliability, FullDiskCutsTheReportBackAndKeepsTheOldPage) {
  // The report, or the page, on a disk with room for its old bytes only:
  // the run fails and says so, the report is cut back to what it held, and
  // the old page stays.
  struct Case {
    const char* what;
    bool report_on_disk, page_on_disk;
  } cases[] = {{"the report on a full disk", true, false},
               {"the page on a full disk", false, true}};
  for (const Case& c : cases) {
    const fs::path disk = dir_ / "disk", out = dir_ / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    folder_.write("old.txt", "the reports of earlier runs\r\n");
    folder_.write("old.html", "<!DOCTYPE html>\n<p>an older page</p>\n");
    folder_.write("report.txt", "the reports of earlier runs\r\n");
    const std::string cli = DODOVE_CLI, o = out.string();
    const std::string report = c.report_on_disk ? disk.string() + "/report.txt" : "report.txt";
    const std::string page = c.page_on_disk ? disk.string() + "/binkd.html" : "web/binkd.html";
    const std::string script =
        "cp old.txt \"" + report + "\" && cp old.html \"" + page + "\" && TMPDIR=tmp \"" + cli +
        "\" stats " + log() + " --year 2026 --report \"" + report + "\" --html \"" + page +
        "\" 2>\"" + o + "/err\"; echo $? >\"" + o + "/rc\"; cp \"" + report + "\" \"" + page +
        "\" \"" + o + "/\"; ls -A \"" + disk.string() + "\" >\"" + o + "/ls\"";
    if (!in_small_tmpfs(disk, 256, "cd \"" + dir_.string() + "\" && " + script))
      GTEST_SKIP() << "no tmpfs of our own can be mounted here";
    EXPECT_EQ(folder_.read("out/rc"), "1\n") << c.what;
    const std::string message = folder_.read("out/err");
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << c.what << message;
    EXPECT_NE(message.find("is cut back to the 29 bytes it held before this run"),
              std::string::npos)
        << c.what << ": " << message;
    EXPECT_EQ(folder_.read("out/report.txt"), folder_.read("old.txt")) << c.what;
    EXPECT_EQ(folder_.read("out/binkd.html"), folder_.read("old.html")) << c.what;
    // Nothing else on the disk, no temporary file or folder left anywhere.
    EXPECT_EQ(folder_.read("out/ls"), c.report_on_disk ? "report.txt\n" : "binkd.html\n") << c.what;
    EXPECT_TRUE(names_in(dir_ / "tmp").empty()) << c.what;
  }
}

TEST_F(Reliability, FullInboundTakesNoPacket) {
  const fs::path disk = dir_ / "disk", out = dir_ / "out";
  fs::create_directories(out);
  std::string report;
  while (report.size() < (1u << 20)) report += "a line of the report\r\n";
  folder_.write("big.txt", report);
  const std::string cli = DODOVE_CLI, d = disk.string(), o = out.string();
  const std::string script = "\"" + cli + "\" post big.txt --pkt \"" + d +
                             "\" --area BINKD.STAT --from-address 2:5020/1 2>\"" + o +
                             "/err\"; echo $? >\"" + o + "/rc\"; ls -A \"" + d + "\" >\"" + o +
                             "/ls\"";
  if (!in_small_tmpfs(disk, 256, "cd \"" + dir_.string() + "\" && " + script))
    GTEST_SKIP() << "no tmpfs of our own can be mounted here";
  EXPECT_EQ(folder_.read("out/rc"), "1\n");
  EXPECT_NE(folder_.read("out/err").find("No space left on device"), std::string::npos)
      << folder_.read("out/err");
  // Nothing but the serial file: no packet, no temporary file.
  EXPECT_EQ(folder_.read("out/ls"), ".dodove-msgid\n");
}

}  // namespace
