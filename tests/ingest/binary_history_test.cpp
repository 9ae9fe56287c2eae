/*
 * Checks the reading of binary session histories, from the bytes of one record up to sessions
 * merged out of several files. Fixture helpers build the records, Folder tests write them plain or
 * gzipped, and tables of cases say what must come back. Decoding, reading a file to its end and
 * telling its kind are tested by themselves first. The last tests send several files through one
 * HistoryStream, which must order sessions by their starts and join the two records of one
 * session. The time zone test changes TZ for the whole process and must put it back.
 */
#include "binary_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "history_fixture.h"
#include "history_match.h"

namespace ingest {
namespace {

// The order is zone, net, node, point; a point of 0 is the node itself.
const Address4 kLink{2, 5020, 202, 0};

// What one pass over a file gave. A refused record adds to bad, while cut counts the bytes of an
// unfinished record at the end, so damage and truncation are told apart.
struct Read {
  std::vector<HistoryRecord> records;
  int bad = 0;
  size_t cut = 0;
};

// Drains the reader until kEnd. A result that is neither kRecord nor kEnd counts as one bad record
// and the loop goes on, so records after a bad one are still collected. The cut bytes are asked
// for only after the end is reached.
Read read_all(const HistoryFile& file) {
  Read got;
  HistoryReader reader;
  EXPECT_TRUE(reader.open(file)) << file.path;
  HistoryRecord r;
  for (HistoryReader::Result res; (res = reader.next(r)) != HistoryReader::kEnd;) {
    if (res == HistoryReader::kRecord)
      got.records.push_back(r);
    else
      ++got.bad;
  }
  got.cut = reader.cut_bytes();
  return got;
}

TEST_F(Folder, HistoryReaderTakesWholeRecordsAndSaysWhatIsLeft) {
  std::string one = binlog_record(kLink, 1000, 5, 10, 20, kOutgoingOk);
  std::string bad_status = binlog_record(kLink, 1100, 5, 10, 20, 7);
  // The binlog helper takes a duration after the start, this one takes the end itself: 1000 and
  // 1005 here are the same five seconds as 1000 and 5 above.
  std::string fd = fd_record(kLink, "fidonet", 1000, 1005, "Station", "Place", 10, 20);
  std::string fd_no_nul = fd;
  fd_no_nul.replace(8, 16, "abcdefghijklmnop");  // a domain that fills its field
  struct Case {
    const char* name;
    HistoryKind kind;
    std::string bytes;
    bool gzip;
    size_t records;
    int bad;
    size_t cut;
  };
  // Sizes follow from records of 28 bytes (binlog) and 116 bytes (FrontDoor style). Two whole
  // binlog records and 13 bytes make 69 bytes: two records, none bad, 13 cut. A bad record is
  // stepped over at its full length, so the good one behind it is still read in place.
  const Case cases[] = {
      {"empty", HistoryKind::kBinlog, "", false, 0, 0, 0},
      {"shorter than a record", HistoryKind::kBinlog, one.substr(0, 10), false, 0, 0, 10},
      {"FrontDoor style, short", HistoryKind::kFdIncoming, fd.substr(0, 100), false, 0, 0, 100},
      {"a record cut at the end", HistoryKind::kBinlog, one + one + one.substr(0, 13), false, 2, 0,
       13},
      {"a status above 3", HistoryKind::kBinlog, one + bad_status + one, false, 2, 1, 0},
      {"a domain without its NUL", HistoryKind::kFdOutgoing, fd_no_nul + fd, false, 1, 1, 0},
      {"gzip", HistoryKind::kBinlog, one + one + one, true, 3, 0, 0},
      {"gzip, cut", HistoryKind::kFdIncoming, fd + fd.substr(0, 50), true, 1, 0, 50},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The counter gives each case a file of its own in the shared folder.
    std::string name = std::to_string(i++) + ".his";
    HistoryFile file{c.gzip ? write_gz(name, c.bytes) : write(name, c.bytes), c.kind};
    Read got = read_all(file);
    EXPECT_EQ(got.records.size(), c.records) << c.name;
    EXPECT_EQ(got.bad, c.bad) << c.name;
    EXPECT_EQ(got.cut, c.cut) << c.name;
  }

  // Many records through the fixed buffer, none lost at its edges.
  std::string many;
  // 10000 records of 28 bytes are 280000 bytes. The number sent is the record's index, so a record
  // lost, doubled or shifted shows at its exact place.
  for (uint32_t n = 0; n < 10000; ++n) many += binlog_record(kLink, 1000 + n, 1, n, n, kIncomingOk);
  Read got = read_all({write("many", many), HistoryKind::kBinlog});
  // Asserted, not expected: the loop below indexes up to 9999 and would run past a shorter vector.
  ASSERT_EQ(got.records.size(), 10000u);
  for (uint32_t n = 0; n < 10000; ++n) ASSERT_EQ(got.records[n].sent, n);

  HistoryReader missing;
  EXPECT_FALSE(missing.open({path("none"), HistoryKind::kBinlog}));
}

TEST(HistoryRecord, DecodesEveryFieldAndStopsAtEachNul) {
  HistoryRecord r;
  std::string b = binlog_record({21, 1, 100, 7}, 1800000000, 75, 4000000000u, 123, kFailed, 255, 3);
  // decode_record is given no length, so the caller must hand it a whole record of the kind it
  // names.
  ASSERT_TRUE(
      decode_record(reinterpret_cast<const unsigned char*>(b.data()), HistoryKind::kBinlog, r));
  EXPECT_EQ(r.zone, 21);
  EXPECT_EQ(r.net, 1);
  EXPECT_EQ(r.node, 100);
  EXPECT_EQ(r.point, 7);
  EXPECT_EQ(r.start, 1800000000);
  // The binlog stores a duration, and the decoder turns it into an end: 1800000000 + 75.
  EXPECT_EQ(r.end, 1800000075);
  EXPECT_EQ(r.received, 4000000000u);  // unsigned: above what a signed field holds
  EXPECT_EQ(r.sent, 123u);
  EXPECT_EQ(r.files_received, 255u);
  EXPECT_EQ(r.files_sent, 3u);
  EXPECT_EQ(r.status, kFailed);

  // Zero address: a caller that never named one.
  b = binlog_record({}, 1800000000, 5, 0, 0, kFailed);
  ASSERT_TRUE(
      decode_record(reinterpret_cast<const unsigned char*>(b.data()), HistoryKind::kBinlog, r));
  EXPECT_FALSE(r.has_address());

  // The bytes after each string's NUL are junk; the longest strings that
  // fit still have their NUL.
  for (char junk : {'\0', '\xff', 'A'}) {
    // r is reused and still holds the binlog record decoded before, so the checks below also show
    // that kind, texts and status are overwritten and not left over.
    b = fd_record({2, 5020, 101, 3}, "fidonet", 1800000000, 1800000009, "Lakeside Relay",
                  "Turku, Finland", 11, 22, junk);
    ASSERT_TRUE(decode_record(reinterpret_cast<const unsigned char*>(b.data()),
                              HistoryKind::kFdOutgoing, r));
    EXPECT_EQ(r.kind, HistoryKind::kFdOutgoing);
    // Printed as a number, since a NUL or 0xff would be unreadable in the failure message.
    EXPECT_EQ(r.domain, "fidonet") << int{junk};
    EXPECT_EQ(r.station, "Lakeside Relay") << int{junk};
    EXPECT_EQ(r.location, "Turku, Finland") << int{junk};
    EXPECT_EQ(r.point, 3);
    EXPECT_EQ(r.start, 1800000000);
    EXPECT_EQ(r.end, 1800000009);
    EXPECT_EQ(r.received, 11u);
    EXPECT_EQ(r.sent, 22u);
    // A FrontDoor-style record has no result to give, so the status is -1; the binlog record
    // before it had left kFailed in r.
    EXPECT_EQ(r.status, -1);
  }
  // The texts lie in fields of 16, 32 and 40 bytes, so 15, 31 and 39 characters are the most that
  // leave room for the NUL.
  b = fd_record(kLink, std::string(15, 'd'), 1, 2, std::string(31, 's'), std::string(39, 'l'), 0,
                0);
  ASSERT_TRUE(
      decode_record(reinterpret_cast<const unsigned char*>(b.data()), HistoryKind::kFdIncoming, r));
  EXPECT_EQ(r.domain.size(), 15u);
  EXPECT_EQ(r.station.size(), 31u);
  EXPECT_EQ(r.location.size(), 39u);
  // The replacement has the length of the field, so nothing behind it moves and the missing NUL is
  // the sole reason to refuse the record.
  b.replace(32, 32, std::string(32, 's'));  // the station without its NUL
  EXPECT_FALSE(
      decode_record(reinterpret_cast<const unsigned char*>(b.data()), HistoryKind::kFdIncoming, r));
}

// Bytes that decode but are no record binkd writes: read as records, a
// file of zeros would be thousands of sessions of 1970 paired with each
// other.
TEST(HistoryRecord, RefusesWhatBinkdNeverWrites) {
  const Address4 a{2, 5020, 1, 0};
  const uint32_t t = 1800000000;
  std::string fd_cost = fd_record(a, "fidonet", t, t + 5, "S", "L", 1, 2);
  // The cost is the last four bytes of the 116. The record is otherwise valid, so only the cost
  // can make it fail.
  put32(fd_cost, 112, 7);
  struct Case {
    const char* name;
    HistoryKind kind;
    std::string bytes;
    bool record;
  };
  // A start of 0 is refused in both kinds. In a binlog the address must agree with the status: OK
  // needs one, kNoAddress must have none, and kFailed allows either. A FrontDoor-style record
  // needs an address, a domain and a cost of 0, but may end before it starts, because a clock can
  // be set back during a session.
  const Case cases[] = {
      {"zeros", HistoryKind::kBinlog, std::string(28, '\0'), false},
      {"a start of 0", HistoryKind::kBinlog, binlog_record(a, 0, 5, 1, 2, kIncomingOk), false},
      {"OK without an address", HistoryKind::kBinlog, binlog_record({}, t, 5, 1, 2, kOutgoingOk),
       false},
      {"no address, with one", HistoryKind::kBinlog, binlog_record(a, t, 5, 1, 2, kNoAddress),
       false},
      {"no address, without one", HistoryKind::kBinlog, binlog_record({}, t, 5, 0, 0, kNoAddress),
       true},
      {"failed, without an address", HistoryKind::kBinlog, binlog_record({}, t, 5, 0, 0, kFailed),
       true},
      {"failed, with one", HistoryKind::kBinlog, binlog_record(a, t, 5, 0, 0, kFailed), true},
      {"FrontDoor zeros", HistoryKind::kFdIncoming, std::string(116, '\0'), false},
      {"FrontDoor without an address", HistoryKind::kFdIncoming,
       fd_record({}, "fidonet", t, t + 5, "S", "L", 1, 2), false},
      {"FrontDoor without a domain", HistoryKind::kFdOutgoing,
       fd_record(a, "", t, t + 5, "S", "L", 1, 2), false},
      {"FrontDoor with a cost", HistoryKind::kFdOutgoing, fd_cost, false},
      {"FrontDoor, a start of 0", HistoryKind::kFdOutgoing,
       fd_record(a, "fidonet", 0, 5, "S", "L", 1, 2), false},
      {"FrontDoor, the clock set back", HistoryKind::kFdIncoming,
       fd_record(a, "fidonet", t, t - 5, "S", "L", 1, 2), true},
  };
  for (const Case& c : cases) {
    HistoryRecord r;
    EXPECT_EQ(decode_record(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.kind, r),
              c.record)
        << c.name;
  }
}

// The records hold local time already: no zone may be applied to it,
// whatever the zone of the machine that reads them.
TEST(LocalTime, FromLocalSecondsWithoutAZone) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text getenv points to. Afterwards old serves
  // only to tell whether TZ was set at all.
  std::string saved = old ? old : "";
  // In POSIX notation the minus means east of UTC, so this zone is 5:30 ahead. A conversion that
  // applied it would turn second 0 into 05:30 and fail the first case.
  setenv("TZ", "XST-5:30", 1);
  tzset();
  struct Case {
    int64_t seconds;
    LocalTime want;
  };
  // The pairs sit on both sides of a new year and of a leap day, where a wrong day count would
  // show.
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {local_seconds(2025, 12, 31, 23, 59, 59), {2025, 12, 31, 23, 59, 59}},
      {local_seconds(2026, 1, 1, 0, 0, 0), {2026, 1, 1, 0, 0, 0}},
      {local_seconds(2024, 2, 29, 23, 59, 58), {2024, 2, 29, 23, 59, 58}},
      {local_seconds(2024, 3, 1, 0, 0, 1), {2024, 3, 1, 0, 0, 1}},
      {0xffffffffLL, {2106, 2, 7, 6, 28, 15}},  // the last second a u32 holds
  };
  for (const Case& c : cases) {
    LocalTime t = ftn::local_time(c.seconds);
    EXPECT_EQ(stamp_text(t), stamp_text(c.want)) << c.seconds;
    EXPECT_EQ(t.seconds(), c.seconds);
  }
  // The step is 3196776 seconds, 37 days less 24 seconds, so both the date and the time of day
  // change: after 1 Jan 1970 00:00:00 comes 6 Feb 23:59:36. The counter has 64 bits because a
  // 32-bit one would wrap before passing the limit and never end the loop.
  for (int64_t s = 0; s <= 0xffffffffLL; s += 86399 * 37 + 13)
    ASSERT_EQ(ftn::local_time(s).seconds(), s) << s;
  // A TZ that was not set is removed again, which is not the same as setting it to an empty text.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(Folder, FileContentIsToldByTheRecords) {
  std::string bin = binlog_record(kLink, 1800000000, 5, 10, 20, kIncomingOk);
  std::string fd = fd_record(kLink, "fidonet", 1800000000, 1800000005, "S", "L", 10, 20);
  std::string fd_cost = fd;
  put32(fd_cost, 112, 1);
  // 29 binlog records are 812 bytes, exactly seven FrontDoor-style records of 116, so the file's
  // size cannot tell the two kinds apart and the content has to.
  std::string binlog_of_29;
  for (int i = 0; i < 29; ++i) binlog_of_29 += bin;
  const std::string log = "  14 Oct 08:00:00 [1] BEGIN, binkd/1.1a-115/Linux\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool gzip;
    FileContent want;
  };
  // kLog is the answer whenever the bytes don't prove a history. A cut tail does not matter once a
  // whole record stands before it, but 20 bytes alone hold no record to judge by.
  const Case cases[] = {
      {"a text log", log, false, FileContent::kLog},
      {"a compressed text log", log, true, FileContent::kLog},
      {"empty", "", false, FileContent::kLog},
      {"a binlog of one record", bin, false, FileContent::kBinlog},
      {"a binlog of 29 records", binlog_of_29, false, FileContent::kBinlog},
      {"a compressed binlog", bin + bin, true, FileContent::kBinlog},
      {"a binlog, its first record without an address",
       binlog_record({}, 1800000000, 0, 0, 0, kFailed) + bin, false, FileContent::kBinlog},
      {"a binlog with a record cut", bin + bin.substr(0, 9), false, FileContent::kBinlog},
      {"a FrontDoor-style history", fd + fd, false, FileContent::kFdHistory},
      {"a FrontDoor-style history with a record cut", fd + fd.substr(0, 20), false,
       FileContent::kFdHistory},
      {"a cost binkd never writes: a binlog's bytes", fd_cost, false, FileContent::kLog},
      {"shorter than a record", bin.substr(0, 20), false, FileContent::kLog},
      {"zeros", std::string(4096, '\0'), false, FileContent::kLog},
      {"a compressed file of zeros", std::string(1 << 20, '\0'), true, FileContent::kLog},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string name = std::to_string(i++) + ".in";
    std::string file = c.gzip ? write_gz(name, c.bytes) : write(name, c.bytes);
    EXPECT_EQ(file_content(file), c.want) << c.name;
  }
  EXPECT_EQ(file_content(path("none")), FileContent::kLog);  // the log reader says it is missing
}

TEST(FdKindByName, AsBinkdAndFrontDoorNameTheFiles) {
  struct Case {
    const char* path;
    bool told;
    HistoryKind want;
  };
  // Case is ignored, a backslash separates folders too, and endings added by rotation don't
  // matter. The name binkd.his has the letters "in" inside it, so finding them anywhere is not
  // enough to call a file incoming.
  const Case cases[] = {
      {"in.his", true, HistoryKind::kFdIncoming},
      {"/var/log/binkd/out.his", true, HistoryKind::kFdOutgoing},
      {"fdinhist", true, HistoryKind::kFdIncoming},
      {"FDOUTHIST", true, HistoryKind::kFdOutgoing},
      {"C:\\FD\\INBOUND.HIS", true, HistoryKind::kFdIncoming},
      {"outbound.his.1.gz", true, HistoryKind::kFdOutgoing},
      {"/var/log/in/binkd.his", false, {}},  // the folder's name tells nothing
      {"history.dat", false, {}},
  };
  for (const Case& c : cases) {
    // Starts as a kind that no row expects, so a call that returns true without setting k fails
    // the comparison below.
    HistoryKind k = HistoryKind::kBinlog;
    EXPECT_EQ(fd_kind_by_name(c.path, k), c.told) << c.path;
    if (c.told) {
      EXPECT_EQ(k, c.want) << c.path;
    }
  }
}

// Runs the files through one stream and returns its sessions in the order they came. Without a
// warnings vector the messages are dropped.
std::vector<HistorySession> sessions_of(const std::vector<HistoryFile>& files,
                                        std::vector<std::string>* warnings = nullptr) {
  HistoryStream stream(files, [warnings](const std::string& w) {
    if (warnings) warnings->push_back(w);
  });
  std::vector<HistorySession> got;
  for (HistorySession s; stream.next(s);) got.push_back(s);
  return got;
}

// binkd appends a record when a session ends: a long session's record comes
// after those of shorter ones that began later.
TEST_F(Folder, HistorySessionsComeInTheOrderOfTheirStarts) {
  const uint32_t t = local_seconds(2025, 12, 31, 23, 50, 0);
  // The session that starts first is third in the file, so +100 cannot be handed out on sight. The
  // last two show that ends are not strictly in order either: +1005 stands before +1004.
  std::string bin = binlog_record(kLink, t + 100, 50, 1, 1, kIncomingOk) +  // ends +150
                    binlog_record(kLink, t + 200, 10, 2, 2, kIncomingOk) +  // ends +210
                    binlog_record(kLink, t, 900, 3, 3, kOutgoingOk) +       // ends +900
                    binlog_record(kLink, t + 1000, 5, 4, 4, kOutgoingOk) +  // ends +1005
                    binlog_record(kLink, t + 1001, 3, 5, 5, kIncomingOk);   // ends +1004
  // These starts fall between those of the binlog, at +150 and +950, so the two files have to be
  // interleaved. No session here has a record in both.
  std::string in = fd_record(kLink, "fidonet", t + 150, t + 160, "S", "L", 6, 6) +
                   fd_record(kLink, "fidonet", t + 950, t + 960, "S", "L", 7, 7);
  std::vector<std::string> warnings;
  auto got = sessions_of({{write("binkd.sts", bin), HistoryKind::kBinlog},
                          {write("in.his", in + in.substr(0, 30)), HistoryKind::kFdIncoming}},
                         &warnings);
  std::vector<uint32_t> order;
  for (const auto& s : got) order.push_back(s.sent);
  // The number sent identifies the session. By start they are +0, +100, +150, +200, +950, +1000
  // and +1001.
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 1, 6, 2, 7, 4, 5}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("in.his: its last 30 bytes are a record cut short"), std::string::npos)
      << warnings[0];
  // The session over midnight ends in the new year.
  EXPECT_EQ(stamp_text(ftn::local_time(got[0].end)), "01 Jan 2026 00:05:00");
}

// A binlog record and a FrontDoor-style one of the same session are one
// session: the binlog's result, the FrontDoor file's direction and texts.
TEST_F(Folder, BinlogAndFrontDoorRecordsOfOneSessionAreOne) {
  const uint32_t t = local_seconds(2026, 3, 14, 10, 0, 0);
  const Address4 called{2, 5020, 202, 0}, first_aka{2, 5020, 1, 0}, other{1, 2, 3, 0};
  std::string bin =
      // Both sides calling at once: the same link, the same second.
      binlog_record(kLink, t, 4, 100, 200, kFailed) +
      binlog_record(kLink, t, 9, 300, 400, kFailed) +
      // A call whose remote presented another address first.
      binlog_record(called, t + 60, 2, 5, 6, kOutgoingOk) +
      // Only in the binlog, failed: its direction is lost.
      binlog_record(other, t + 120, 1, 0, 0, kFailed) +
      // No address: an incoming caller that never named one.
      binlog_record({}, t + 180, 5, 0, 0, kFailed);
  // Only the length and the byte counts, 9 seconds and 300/400, tie this record to the second of
  // the two calls made in the same second.
  std::string in = fd_record(kLink, "fidonet", t, t + 9, "Caller", "Here", 300, 400);
  std::string out = fd_record(kLink, "fidonet", t, t + 4, "Called", "There", 100, 200) +
                    fd_record(first_aka, "othernet", t + 60, t + 62, "Multi", "Net", 5, 6) +
                    // Only in the FrontDoor file: direction, but no result.
                    fd_record(other, "fidonet", t + 240, t + 250, "Solo", "Away", 7, 8);
  auto got = sessions_of({{write("binkd.sts", bin), HistoryKind::kBinlog},
                          {write("in.his", in), HistoryKind::kFdIncoming},
                          {write("out.his", out), HistoryKind::kFdOutgoing}});
  // Nine records, three of them FrontDoor-style partners of binlog records, leave six sessions. It
  // is asserted because the loop below indexes want by the size of got.
  ASSERT_EQ(got.size(), 6u);
  struct Want {
    uint32_t sent;
    // For direction 1 is incoming, 2 outgoing and 0 unknown; for failed 1 is yes, 0 no and -1
    // unknown, as when no binlog record gives the result.
    int direction, failed;
    uint16_t node;
    const char* domain;
    const char* station;
    int64_t seconds;
  };
  // In the third row the records name different addresses but share start, length and byte counts.
  // The binlog's node 202 stays and the station is taken over, but not the domain "othernet",
  // which came with the other address.
  const Want want[] = {
      {200, 2, 1, 202, "fidonet", "Called", 4},
      {400, 1, 1, 202, "fidonet", "Caller", 9},
      {6, 2, 0, 202, "", "Multi", 2},
      {0, 0, 1, 3, "", "", 1},
      {0, 1, 1, 0, "", "", 5},
      {8, 2, -1, 3, "fidonet", "Solo", 10},
  };
  for (size_t i = 0; i < got.size(); ++i) {
    const HistorySession& s = got[i];
    EXPECT_EQ(s.sent, want[i].sent) << i;
    EXPECT_EQ(s.direction, want[i].direction) << i;
    EXPECT_EQ(s.failed, want[i].failed) << i;
    EXPECT_EQ(s.node, want[i].node) << i;  // the node called, not the first address presented
    EXPECT_EQ(s.domain, want[i].domain) << i;
    EXPECT_EQ(s.station, want[i].station) << i;
    EXPECT_EQ(s.end - s.start, want[i].seconds) << i;
  }
}

}  // namespace
}  // namespace ingest
