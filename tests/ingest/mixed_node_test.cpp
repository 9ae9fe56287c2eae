// A node that runs binkd and ifcico: their logs, given together, make one
// set of data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "history_fixture.h"
#include "ingest.h"

namespace ingest {
namespace {

const std::string kNode = std::string(INGEST_LOGS) + "/mixed-node/";

// The session records of a session data file, each its twelve lines in one
// text, with the start as local seconds first so that they sort by it.
using Records = std::vector<std::pair<int64_t, std::string>>;

class MixedNode : public Folder {
 protected:
  Records sessions(const std::string& file = "sessions.dat") {
    Records r;
    for (const auto& s : records(file, 12)) {
      std::string all;
      for (const auto& f : s) all += f + "|";
      const std::string& t = s[10];  // "DD Mon YYYY HH:MM:SS"
      int day = std::stoi(t.substr(0, 2)), year = std::stoi(t.substr(7, 4));
      int month = ftn::month_number(t.c_str() + 3);
      r.emplace_back(ftn::LocalTime{year, month, day, std::stoi(t.substr(12, 2)),
                                    std::stoi(t.substr(15, 2)), std::stoi(t.substr(18, 2))}
                         .seconds(),
                     all);
    }
    return r;
  }
  // The lines file: number and name of each record.
  std::vector<std::pair<int, std::string>> lines() {
    std::string b = read("lines.dat");
    std::vector<std::pair<int, std::string>> out;
    for (size_t at = 0; at + 291 <= b.size(); at += 291)
      out.emplace_back(
          static_cast<unsigned char>(b[at + 289]) | static_cast<unsigned char>(b[at + 290]) << 8,
          b.substr(at + 1, static_cast<unsigned char>(b[at])));
    return out;
  }
  std::vector<std::string> all_files() {
    std::vector<std::string> f;
    for (const char* name :
         {"sessions.dat", "numbered.dat", "links.dat", "transfer.dat", "lines.dat"})
      f.push_back(read(name));
    return f;
  }
};

bool in_start_order(const Records& r) {
  return std::is_sorted(r.begin(), r.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; });
}

TEST_F(MixedNode, RealLogsOfBothMailersMakeOneSetInTimeOrder) {
  Options o;
  o.year = 2027;
  Summary s = ingest({kNode + "iflog", kNode + "binkd.log"}, o);
  EXPECT_EQ(s.sessions, 7);  // the failed calls left out
  EXPECT_EQ(s.failed_calls, 2);
  EXPECT_EQ(s.links, 1);
  EXPECT_EQ(s.not_understood, 0);
  Records r = sessions();
  ASSERT_EQ(r.size(), 7u);
  EXPECT_TRUE(in_start_order(r));
  // binkd's one session between ifcico's third and fourth.
  EXPECT_NE(r[3].second.find("|binkd/1.1a-115/Linux|"), std::string::npos) << r[3].second;
  // The TCP/IP line holds both mailers' sessions, the modem line is
  // numbered after it, by first use; the numbered file says which line.
  EXPECT_EQ(lines(), (std::vector<std::pair<int, std::string>>{{1, "ifcico and binkd TCP/IP"},
                                                               {2, "pts/0"}}));
  for (const auto& n : records("numbered.dat", 13)) {
    bool tcpip = (std::stoul(n[0]) & DODOVE_SESSION_TCPIP) != 0;
    EXPECT_EQ(n[1], tcpip ? "1" : "2") << n[2];
    // A line session's DCE is the modem's CONNECT speed; TCP/IP has none.
    if (tcpip) {
      EXPECT_EQ(n[7], "") << n[2];
    } else {
      EXPECT_TRUE(n[7] == "33600" || n[7] == "26400") << n[7];
    }
  }
  // One link, both mailers' sessions summed into it.
  auto links = records("links.dat", 13);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0][1], "2:5020/202");
  EXPECT_EQ(links[0][12], "7");
  int64_t sent = 0, received = 0;
  for (const auto& x : records("sessions.dat", 12)) {
    sent += std::stoll(x[7]);
    received += std::stoll(x[8]);
  }
  EXPECT_EQ(links[0][7], std::to_string(sent));
  EXPECT_EQ(links[0][8], std::to_string(received));

  // The order the logs are given in changes nothing.
  std::vector<std::string> first = all_files();
  ingest({kNode + "binkd.log", kNode + "iflog"}, o);
  EXPECT_EQ(all_files(), first);
}

// Generated logs of the two mailers over one day, sessions of each
// overlapping one another and the other mailer's.
struct Generated {
  std::string binkd, ifcico;
  std::string binlog;  // binkd's history of its sessions
};

Generated generate(unsigned seed, int sessions) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::multimap<int, std::string> binkd, ifcico;  // by the second of the day
  Generated g;
  auto at = [](int t, bool b) {
    char s[32];
    if (b)
      std::snprintf(s, sizeof s, "14 Oct %02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
    else
      std::snprintf(s, sizeof s, "Oct 14 %02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
    return std::string(s);
  };
  for (int i = 0; i < sessions; ++i) {
    int start = pick(80000), length = pick(10) == 0 ? 3000 + pick(2000) : pick(300);
    int node = 1 + pick(5), bytes = 100 + pick(9000), pid = 100 + i;
    std::string p = "[" + std::to_string(pid) + "]", a = "2:1/" + std::to_string(node);
    if (pick(2)) {
      auto line = [&](int t, const std::string& text) {
        binkd.emplace(t, "+ " + at(t, true) + " " + p + " " + text + "\n");
      };
      line(start, "incoming session with 192.0.2." + std::to_string(node));
      line(start, "addr: " + a + "@fidonet");
      line(start + length / 2,
           "rcvd: x.pkt (" + std::to_string(bytes) + ", 1.00 CPS, " + a + "@fidonet)");
      line(start + length,
           "done (from " + a + "@fidonet, OK, S/R: 0/1 (0/" + std::to_string(bytes) + " bytes))");
      g.binlog += binlog_record({2, 1, static_cast<uint16_t>(node), 0},
                                local_seconds(2026, 10, 14, 0, 0, 0) + static_cast<uint32_t>(start),
                                static_cast<uint32_t>(length), static_cast<uint32_t>(bytes), 0,
                                kIncomingOk);
    } else {
      auto line = [&](int t, const std::string& text) {
        ifcico.emplace(t, at(t, false) + " local ifcico" + p + ": " + text + "\n");
      };
      line(start, "options: Call");
      line(start, "calling " + a + " (X, addr 192.0.2.1:60179)");
      line(start, "established IFC/TCP connection with 192.0.2.1");
      line(start, "remote  address: " + a + "@fidonet");
      line(start + length / 2,
           "TCP send \"/o/x.out\" as \"y.pkt\" (" + std::to_string(bytes) + " bytes)");
      line(start + length / 2, "sent " + std::to_string(bytes) + " bytes in 1 seconds (1 cps)");
      line(start + length, "call to " + a + " successful (rc=0)");
      line(start + length, "1 of 1 calls, maxrc=0");
    }
  }
  for (const auto& [t, l] : binkd) g.binkd += l;
  for (const auto& [t, l] : ifcico) g.ifcico += l;
  return g;
}

// Each mailer's sessions alone, and the two together: the same sessions,
// in one order of their starts; binkd's histories laid over binkd's log,
// or read without it, the same.
TEST_F(MixedNode, GeneratedLogsMergeInStartOrderWithAndWithoutHistories) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    Generated g = generate(seed, 300);
    std::string b = write("binkd.log", g.binkd), i = write("iflog", g.ifcico),
                h = write("binkd.sts", g.binlog);
    struct Run {
      std::vector<std::string> alone, together;
    };
    const Run runs[] = {{{b}, {b, i}}, {{b, h}, {i, b, h}}, {{h}, {h, i}}};
    for (const Run& run : runs) {
      ingest(run.alone);
      Records want = sessions();
      ingest({i});
      Records ifcico = sessions();
      want.insert(want.end(), ifcico.begin(), ifcico.end());
      ingest(run.together);
      Records got = sessions();
      EXPECT_TRUE(in_start_order(got)) << seed << " " << run.together.size();
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << seed << " " << run.together.size();
    }
  }
}

TEST_F(MixedNode, EachMailersLogsInTheirOwnTimeOrderAndYear) {
  // binkd's logs of 2026 and ifcico's of 2027, each from its newest log's
  // date; ifcico's given newest first, which is said.
  std::string b = write("binkd.log",
                        "+ 30 Dec 10:00:00 [1] incoming session with 192.0.2.1\n"
                        "+ 30 Dec 10:00:01 [1] done (?, failed, S/R: 0/0 (0/0 bytes))\n");
  std::string i1 = write("iflog.1",
                         "Jan 02 10:00:00 local ifcico[2]: incoming IFC/TCP connection from "
                         "192.0.2.2\nJan 02 10:00:01 local ifcico[2]: 0 of 1 calls, maxrc=0\n");
  std::string i0 = write("iflog",
                         "Jan 03 10:00:00 local ifcico[3]: incoming IFC/TCP connection from "
                         "192.0.2.3\nJan 03 10:00:01 local ifcico[3]: 0 of 1 calls, maxrc=0\n");
  set_mtime(b, 2026, 12, 31);
  set_mtime(i1, 2027, 1, 2);
  set_mtime(i0, 2027, 1, 3);
  Summary s = ingest_logs({b, i0, i1}, Options{}, out(),
                          [this](const std::string& w) { warnings_.push_back(w); });
  EXPECT_EQ(s.sessions, 3);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("iflog.1, " + i0), std::string::npos) << warnings_[0];
  Records r = sessions();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NE(r[0].second.find("30 Dec 2026 10:00:00"), std::string::npos);
  EXPECT_NE(r[1].second.find("02 Jan 2027 10:00:00"), std::string::npos);
  EXPECT_NE(r[2].second.find("03 Jan 2027 10:00:00"), std::string::npos);
}

TEST_F(MixedNode, AFileNoReaderDatesIsRefusedNamingEveryMailer) {
  std::string text = write("console.txt", "binkd 1.1a-115 started\nifcico: usage\n");
  try {
    ingest({kNode + "iflog", text});
    ADD_FAILURE() << "no refusal";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "no mailer log lines in " + text + ": neither binkd's nor ifcico's log");
  }
}

}  // namespace
}  // namespace ingest
