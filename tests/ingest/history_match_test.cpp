/*
 * Drives the ingest of mailer logs with histories at two levels. Most tests write a text log and
 * byte-built binary histories into a test folder, run ingest_logs over them through one fixture,
 * then compare the Summary counts and the fields read back from sessions.dat and transfer.dat. The
 * last two tests work below that level: they feed pseudo-random records to the pairing and the
 * matching code and demand the same answer as the simple versions in the plain namespace. In the
 * file-based tests a later run in the same folder replaces the output of an earlier one, so the
 * records must be read before the next run.
 */
#include "history_match.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "history_fixture.h"
#include "plain_history.h"

namespace ingest {
namespace {

const Address4 kSeven{2, 1, 7, 0};
// One such line is 69 bytes, shorter than a 116-byte FrontDoor-style record, so the tests repeat
// it two or three times to get a file longer than one whole record of either format.
const char* kLogLine = "  14 Oct 08:00:00 [1] BEGIN, binkd/1.1a-115/Linux -C /etc/binkd.conf\n";

// An incoming session from 2:1/7 with the remote's texts and one echomail
// bundle received.
std::string incoming_log(const char* day, const char* from, const char* to) {
  // The first five lines carry the time from and the last two carry to, so the log's own session
  // length is to minus from. The bytes are fixed at 300 received and 0 sent; a history record
  // meant for this session normally repeats them.
  std::string d = std::string(day) + " ";
  return "+ " + d + from + " [7] incoming session with 192.0.2.7\n" +  //
         "- " + d + from + " [7] SYS Lakeside Relay\n" +               //
         "- " + d + from + " [7] ZYZ Petra Lindqvist\n" +              //
         "- " + d + from + " [7] VER binkd/1.1a-115/Linux binkp/1.1\n" + "+ " + d + from +
         " [7] addr: 2:1/7@fidonet\n" + "+ " + d + to +
         " [7] rcvd: 0000abcd.su0 (300, 300.00 CPS, 2:1/7@fidonet)\n" + "+ " + d + to +
         " [7] done (from 2:1/7@fidonet, OK, S/R: 0/1 (0/300 bytes))\n";
}

// Adds to Folder one call that runs the whole ingest into the fixture's output folder, with
// warnings collected instead of printed.
class Histories : public Folder {
 protected:
  // The inputs may mix logs and histories, which ingest_logs has to tell apart itself; a history
  // whose kind is stated goes into o.histories instead. Warnings add up in warnings_ over the runs
  // of one test.
  Summary ingest_with(const std::vector<std::string>& inputs, Options o = {}) {
    return ingest_logs(inputs, o, out(), [this](const std::string& w) { warnings_.push_back(w); });
  }
};

// The log's year is the one that lays it over the histories, whatever its
// file's date says; the log gives the texts and file classes, the history
// the times.
TEST_F(Histories, YearFromTheHistoriesTextsFromTheLog) {
  // starts and ends run parallel to the sessions expected in sessions.dat, one entry a session, in
  // output order.
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> binlog;
    std::vector<std::string> starts, ends;
    const char* alone;  // the first session's year from the log alone
  };
  // The histories' times differ from the log's on purpose. In the first case the log says 08:00:00
  // to 08:00:04, the binlog 08:00:01 plus 4 seconds, so 08:00:05 is expected. In the second,
  // 23:59:50 plus 30 seconds ends at 00:00:20 in the next year, though the log ends that session
  // at 23:59:59.
  const Case cases[] = {
      {"one session",
       incoming_log("14 Oct", "08:00:00", "08:00:04"),
       {binlog_record(kSeven, local_seconds(2025, 10, 14, 8, 0, 1), 4, 300, 0, kIncomingOk)},
       {"14 Oct 2025 08:00:01"},
       {"14 Oct 2025 08:00:05"},
       "2001"},
      {"over the year's end",
       incoming_log("31 Dec", "23:59:50", "23:59:59") +
           incoming_log("01 Jan", "00:10:00", "00:10:02"),
       {binlog_record(kSeven, local_seconds(2025, 12, 31, 23, 59, 50), 30, 300, 0, kIncomingOk),
        binlog_record(kSeven, local_seconds(2026, 1, 1, 0, 10, 0), 2, 300, 0, kIncomingOk)},
       {"31 Dec 2025 23:59:50", "01 Jan 2026 00:10:00"},
       {"01 Jan 2026 00:00:20", "01 Jan 2026 00:10:02"},
       "2000"},
  };
  for (const Case& c : cases) {
    std::string log = write("binkd.log", c.log);
    set_mtime(log, 2001, 12, 31);  // alone, the log would lie in 2001
    std::string bin;
    for (const auto& r : c.binlog) bin += r;
    Summary s = ingest_with({log, write("binkd.sts", bin)});
    auto sessions = records("sessions.dat", 12);
    ASSERT_EQ(sessions.size(), c.starts.size()) << c.name;
    // Fields are checked by index: 0 flags, 2 address, 3 station, 4 sysop, 5 mailer, 8 bytes
    // received, 10 start and 11 end. Elsewhere in these tests 1 is the address with its domain, if
    // kept, and 7 the bytes sent.
    for (size_t i = 0; i < sessions.size(); ++i) {
      EXPECT_EQ(sessions[i][0], std::to_string(DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING))
          << c.name;
      EXPECT_EQ(sessions[i][2], "2:1/7") << c.name;
      EXPECT_EQ(sessions[i][3], "Lakeside Relay") << c.name;
      EXPECT_EQ(sessions[i][4], "Petra Lindqvist") << c.name;
      EXPECT_EQ(sessions[i][5], "binkd/1.1a-115/Linux") << c.name;
      EXPECT_EQ(sessions[i][8], "300") << c.name;
      EXPECT_EQ(sessions[i][10], c.starts[i]) << c.name;
      EXPECT_EQ(sessions[i][11], c.ends[i]) << c.name;
    }
    // The echomail of both sessions of a case adds up in one record: 300 for the first case, 600
    // for the second.
    EXPECT_EQ(records("transfer.dat", 17).at(0)[3], std::to_string(300 * c.starts.size()))
        << c.name << ": echomail received";
    EXPECT_EQ(s.in_both, static_cast<int64_t>(c.starts.size())) << c.name;
    EXPECT_EQ(s.log_only + s.history_only, 0) << c.name;

    // The same log without its history falls back on the file date, 31 Dec 2001. A lone October
    // session lands in 2001; with a January session after it, the December one must belong to
    // 2000. Characters 7 to 10 of "14 Oct 2001 ..." are the year.
    ingest_with({log});
    EXPECT_EQ(records("sessions.dat", 12).at(0)[10].substr(7, 4), c.alone) << c.name;
  }
}

// Five sessions come out: 2:1/7 from both sides, 2:1/8 from the log, and three from the histories.
// The refused call to 2:1/9 never became a session, so it counts under failed_calls.
TEST_F(Histories, WhatOnlyOneSideHas) {
  std::string log = incoming_log("14 Oct", "08:00:00", "08:00:04");
  // The done line holds the log's first "OK", so this turns the session's result to failed, in
  // agreement with its kFailed binlog record.
  log.replace(log.find("OK"), 2, "failed");
  log +=
      "+ 14 Oct 09:00:00 [8] call to 2:1/8@fidonet\n"
      "+ 14 Oct 09:00:01 [8] outgoing session with 192.0.2.8:24554 [192.0.2.8]\n"
      "+ 14 Oct 09:00:01 [8] addr: 2:1/8@fidonet\n"
      "+ 14 Oct 09:00:03 [8] done (to 2:1/8@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
      "+ 14 Oct 10:00:00 [9] call to 2:1/9@fidonet\n"
      "? 14 Oct 10:00:00 [9] connection to 2:1/9@fidonet failed: Connection refused\n"
      "  14 Oct 10:00:00 [1] rc(9)=0\n";
  const uint32_t day = local_seconds(2026, 10, 14, 0, 0, 0);
  std::string bin =
      // The log's first session, failed: the binlog has lost its direction.
      binlog_record(kSeven, day + 8 * 3600, 4, 300, 0, kFailed) +
      // Not in the log, failed: no direction at all.
      binlog_record({2, 1, 10, 0}, day + 11 * 3600, 60, 10, 20, kFailed) +
      // No address: a caller that never named one.
      binlog_record({}, day + 13 * 3600, 5, 0, 0, kFailed);
  // The control byte in the station name must come out as a question mark. The hex escape stops
  // before the P, which is no hex digit.
  std::string in = fd_record({2, 1, 11, 0}, "fidonet", day + 12 * 3600, day + 12 * 3600 + 7,
                             "Solo\x01Point", "Away", 5, 6);
  for (bool keep_domain : {false, true}) {
    Options o;
    o.keep_domain = keep_domain;
    o.histories = {{write("fd-history", in), HistoryKind::kFdIncoming}};
    Summary s = ingest_with({write("binkd.log", log), write("binkd.sts", bin)}, o);
    EXPECT_EQ(s.sessions, 5);
    EXPECT_EQ(s.in_both, 1);
    EXPECT_EQ(s.log_only, 1);
    EXPECT_EQ(s.history_only, 3);
    EXPECT_EQ(s.failed_calls, 1);
    EXPECT_EQ(s.links, 4);
    EXPECT_NE(summary_line(s).find(", 1 session in the log and the histories, 1 in the log only, "
                                   "3 in the histories only, 0 history records not understood"),
              std::string::npos)
        << summary_line(s);
    std::string at = keep_domain ? "@fidonet" : "";
    auto sessions = records("sessions.dat", 12);
    ASSERT_EQ(sessions.size(), 5u);
    struct Want {
      uint32_t flags;
      std::string address, station, sysop, start;
    };
    // Session 2:1/7 gets its direction from the log, since a failed binlog record has none. 2:1/8
    // starts at its session line, 09:00:01, not at the call a second earlier. The record without
    // an address is still taken as incoming, and its address is written as "?".
    const Want want[] = {
        {DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING | DODOVE_SESSION_ABORTED, "2:1/7" + at,
         "Lakeside Relay", "Petra Lindqvist", "14 Oct 2026 08:00:00"},
        {DODOVE_SESSION_TCPIP | DODOVE_SESSION_OUTGOING, "2:1/8" + at, "", "",
         "14 Oct 2026 09:00:01"},
        {DODOVE_SESSION_TCPIP | DODOVE_SESSION_ABORTED, "2:1/10", "", "",
         "14 Oct 2026 11:00:00"},  // the binlog has no domain
        {DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING, "2:1/11" + at, "Solo?Point", "",
         "14 Oct 2026 12:00:00"},
        {DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING | DODOVE_SESSION_ABORTED, "?", "", "",
         "14 Oct 2026 13:00:00"},
    };
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(sessions[i][0], std::to_string(want[i].flags)) << i;
      EXPECT_EQ(sessions[i][1], want[i].address) << i;
      EXPECT_EQ(sessions[i][3], want[i].station) << i;
      EXPECT_EQ(sessions[i][4], want[i].sysop) << i;
      EXPECT_EQ(sessions[i][10], want[i].start) << i;
    }
    // The record holds 10 received and 20 sent, so sent comes first here; its 60 seconds from
    // 11:00:00 give the end.
    EXPECT_EQ(sessions[2][7] + "/" + sessions[2][8] + " " + sessions[2][11],
              "20/10 14 Oct 2026 11:01:00");
  }
}

// Both sides calling at once: two sessions of one link a second apart,
// whose binlog records have lost their directions. Their bytes tell them
// apart, though the nearer start would pair them wrongly.
TEST_F(Histories, BytesTellTwoSessionsOfOneLinkApart) {
  std::string log =
      "+ 14 Oct 08:00:00 [8] incoming session with 192.0.2.7\n"
      "+ 14 Oct 08:00:00 [8] addr: 2:1/7@fidonet\n"
      "+ 14 Oct 08:00:20 [8] done (from 2:1/7@fidonet, failed, S/R: 1/1 (300/400 bytes))\n"
      "+ 14 Oct 08:00:01 [7] call to 2:1/7@fidonet\n"
      "+ 14 Oct 08:00:01 [7] outgoing session with 192.0.2.7:24554 [192.0.2.7]\n"
      "+ 14 Oct 08:00:01 [7] addr: 2:1/7@fidonet\n"
      "+ 14 Oct 08:00:10 [7] done (to 2:1/7@fidonet, failed, S/R: 1/1 (100/200 bytes))\n";
  const uint32_t t = local_seconds(2026, 10, 14, 8, 0, 0);
  // binlog_record takes received before sent, the reverse of the log's S/R order: 200, 100 here is
  // the log's 100/200. This record starts at the very second of the incoming session but must go
  // to the call, and the next one the other way round.
  std::string bin = binlog_record(kSeven, t, 9, 200, 100, kFailed) +  // the call
                    binlog_record(kSeven, t + 1, 19, 400, 300, kFailed);
  Summary s = ingest_with({write("binkd.log", log), write("binkd.sts", bin)});
  EXPECT_EQ(s.in_both, 2);
  auto sessions = records("sessions.dat", 12);
  ASSERT_EQ(sessions.size(), 2u);
  // The incoming session stays first, as in the log, although the start it takes from its history
  // is a second later than the call's.
  EXPECT_EQ(sessions[0][0], std::to_string(DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING |
                                           DODOVE_SESSION_ABORTED));
  EXPECT_EQ(sessions[0][7], "300");
  EXPECT_EQ(sessions[0][10] + " " + sessions[0][11], "14 Oct 2026 08:00:01 14 Oct 2026 08:00:20");
  EXPECT_EQ(sessions[1][0], std::to_string(DODOVE_SESSION_TCPIP | DODOVE_SESSION_OUTGOING |
                                           DODOVE_SESSION_ABORTED));
  EXPECT_EQ(sessions[1][7], "100");
  EXPECT_EQ(sessions[1][10] + " " + sessions[1][11], "14 Oct 2026 08:00:00 14 Oct 2026 08:00:09");
}

// A log that lost a session's end line (a full disk, a cut file): the
// history, written as the session ended, gives its end, result and bytes.
TEST_F(Histories, TheHistoryEndsASessionWhoseEndLineIsLost) {
  std::string log = incoming_log("14 Oct", "08:00:00", "08:00:04");
  // The done line is the last one, so erasing to the end of the string removes just that; the rcvd
  // line with its 300 bytes stays.
  log.erase(log.find("+ 14 Oct 08:00:04 [7] done"));
  std::string file = write("binkd.log", log);
  Options o;
  // The first run has no history to tell the year, so it is given.
  o.year = 2026;
  Summary alone = ingest_with({file}, o);
  EXPECT_EQ(alone.without_end, 1);
  EXPECT_EQ(
      records("sessions.dat", 12).at(0)[0],
      std::to_string(DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING | DODOVE_SESSION_ABORTED));

  // 1300 bytes differ from the 300 of the log's rcvd line, which shows whose count is written;
  // 08:00:00 plus 9 seconds gives the end.
  o.histories = {{write("binkd.sts", binlog_record(kSeven, local_seconds(2026, 10, 14, 8, 0, 0), 9,
                                                   1300, 0, kIncomingOk)),
                  HistoryKind::kBinlog}};
  Summary both = ingest_with({file}, o);
  EXPECT_EQ(both.without_end, 0);
  auto r = records("sessions.dat", 12).at(0);
  EXPECT_EQ(r[0], std::to_string(DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING));
  EXPECT_EQ(r[8], "1300");
  EXPECT_EQ(r[3], "Lakeside Relay");
  EXPECT_EQ(r[11], "14 Oct 2026 08:00:09");
}

TEST_F(Histories, HistoriesAmongTheLogsAndNamedOnes) {
  const uint32_t t = local_seconds(2026, 10, 14, 8, 0, 0);
  // Both records describe one session, with equal address, start, end and bytes, so they must
  // merge into one. The station "S" can come only from the FrontDoor-style record, as a binlog has
  // no texts.
  std::string bin = binlog_record(kSeven, t, 9, 10, 20, kIncomingOk);
  std::string fd = fd_record(kSeven, "fidonet", t, t + 9, "S", "L", 10, 20);
  // Told by their records, the FrontDoor-style one's direction by its name.
  Summary s = ingest_with({write("binkd.sts", bin), write("fdinhist", fd)});
  EXPECT_EQ(s.history_only, 1);
  EXPECT_EQ(records("sessions.dat", 12).at(0)[3], "S");

  // The same bytes under a name that tells no direction are refused. std::invalid_argument is not
  // a std::runtime_error, so this differs in type from the failures below.
  EXPECT_THROW(ingest_with({write("history.dat", fd)}), std::invalid_argument);
  Options o;
  struct Wrong {
    HistoryFile file;
    const char* says;
  };
  // Building this table writes the files, and binkd.sts now holds FrontDoor-style bytes in place
  // of the binlog read above. It must stay after that run, and the later binlog run writes the
  // file anew.
  const Wrong wrong[] = {
      {{write("binkd.sts", fd), HistoryKind::kBinlog},
       "holds FrontDoor-style history records, not a binlog"},
      {{write("in.his", bin), HistoryKind::kFdIncoming},
       "holds binlog records, not a FrontDoor-style history"},
      {{write("a.log", std::string(kLogLine) + kLogLine), HistoryKind::kBinlog},
       "does not start with a record of a binlog; is it binkd's text log?"},
      {{write("b.log", std::string(kLogLine) + kLogLine + kLogLine), HistoryKind::kFdOutgoing},
       "does not start with a record of a FrontDoor-style history"},
      {{write("zeros.sts", std::string(1 << 20, '\0')), HistoryKind::kBinlog},
       "zeros.sts starts with zero bytes, not with a record of a binlog"},
      {{write("zeros.his", std::string(116, '\0')), HistoryKind::kFdIncoming},
       "zeros.his starts with zero bytes, not with a record of a FrontDoor-style history"},
  };
  for (const Wrong& w : wrong) {
    Options named;
    named.histories = {w.file};
    try {
      ingest_with({}, named);
      // ADD_FAILURE records the failure without throwing, so the remaining entries are still
      // tried.
      ADD_FAILURE() << w.says;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(w.says), std::string::npos) << e.what();
    }
  }
  o.histories = {{path("missing.sts"), HistoryKind::kBinlog}};
  EXPECT_THROW(ingest_with({}, o), std::runtime_error);

  // A bad record is counted and passed over, and so are zeros after the
  // first records (a hole a crash left in the file).
  o.histories = {{write("binkd.sts", bin + binlog_record(kSeven, t + 60, 1, 0, 0, 9) + bin +
                                         std::string(28 * 1000, '\0') + bin),
                  HistoryKind::kBinlog}};
  s = ingest_with({}, o);
  // The record with status 9 and the 1000 zero records make 1001. The three copies of bin remain
  // three sessions: equal records within one binlog are not merged, unlike those of two kinds
  // above.
  EXPECT_EQ(s.history_records_not_understood, 1001);
  EXPECT_EQ(s.sessions, 3);

  // Among the logs, zeros are no history: the log reader says they are no
  // log either.
  try {
    ingest_with({write("zeros", std::string(1 << 20, '\0'))});
    ADD_FAILURE() << "a file of zeros was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no mailer log lines in " + path("zeros")),
              std::string::npos)
        << e.what();
  }
}

// Records of one second, of few addresses, bytes and ends, so that many
// could pair with many: the pairs are the nested loop's.
TEST(PairRecords, PairsAsTheNestedLoop) {
  // The fixed seed repeats the same rounds on every run with the same standard library, so a
  // failing round number can be run again.
  std::mt19937 rng(20);
  auto pick = [&rng](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); };
  const HistoryKind kinds[] = {HistoryKind::kBinlog, HistoryKind::kFdIncoming,
                               HistoryKind::kFdOutgoing};
  for (int round = 0; round < 400; ++round) {
    // Round 0 is the empty group, rounds 1 to 389 have 0 to 39 records, and the last ten have
    // 3000. The values below allow 3 * 3 * 2 * 2 * 2 * 5 = 360 different records, so in a large
    // group many are equal and the choice among them is put to the test.
    const unsigned size = round == 0 ? 0 : round < 390 ? pick(40) : 3000;
    std::vector<HistoryRecord> group(size);
    for (HistoryRecord& r : group) {
      r.kind = kinds[pick(3)];
      r.node = static_cast<uint16_t>(pick(3));
      r.point = static_cast<uint16_t>(pick(4) == 0);
      r.sent = pick(2);
      r.received = pick(2);
      r.end = 100 + pick(5);
    }
    std::vector<std::pair<uint32_t, uint32_t>> got;
    pair_records(group, got);
    // Comparing the vectors checks the order of the pairs as well as the pairs.
    ASSERT_EQ(got, plain::pair_records(group)) << "round " << round << ", " << size << " records";
  }
}

// Histories and log sessions crowded into a few seconds of few addresses:
// each log session takes the history session the plain scan takes, and
// the rest go on alone at the same places.
TEST_F(Folder, MatcherTakesWhatThePlainScanTakes) {
  std::mt19937 rng(21);
  for (int round = 0; round < 300; ++round) {
    // Up to 400 random bytes, possibly none, are the whole input of a round; match_case turns them
    // into the three history files' contents and the log sessions.
    std::string bytes(std::uniform_int_distribution<size_t>(0, 400)(rng), '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    plain::MatchCase c = plain::match_case(bytes);
    std::vector<HistoryFile> files = {{write("binkd.sts", c.binlog), HistoryKind::kBinlog},
                                      {write("in.his", c.in), HistoryKind::kFdIncoming},
                                      {write("out.his", c.out), HistoryKind::kFdOutgoing}};
    // The matcher and the plain scan get the same stream, so a difference between them comes from
    // the matching and not from how the histories were read.
    std::vector<HistorySession> stream = plain::stream_of(files);
    ASSERT_EQ(plain::run_matcher(c, files, stream), plain::match(c.logs, stream))
        << "round " << round << ": " << stream.size() << " history sessions, " << c.logs.size()
        << " log sessions";
  }
}

}  // namespace
}  // namespace ingest
