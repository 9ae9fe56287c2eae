/*
 * Checks how BinkdReader turns binkd log text into session records, and how PidTable behaves
 * against a standard map. The reader tests feed a short log through read, then compare the
 * sessions that come out, their flags, addresses, times and byte counts, and the counters for
 * lines that gave no session. Log lines of several processes may be mixed, so the pid in brackets
 * is what ties a line to its session. The larger tests are tables of cases run by one loop, and
 * each case's text is streamed into the checks so that a failure names it. The PidTable test is
 * separate and uses no log.
 */
#include "binkd_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "dodove.h"
#include "reader_fixture.h"

namespace ingest {
namespace {

using Result = ReadResult;

// The log's stamps carry day, month and time but no year, so the year has to be handed in. It is
// the year of the first line: a log running from 31 Dec to 01 Jan with 2026 ends in 2027. Domains
// are dropped from addresses unless keep_domain is set.
Result read(const std::string& log, bool keep_domain = false, int year = 2026) {
  return read_with<BinkdReader>(log, keep_domain, year);
}

// One session per snippet, and what it must come out as.
struct Case {
  const char* what;
  const char* log;
  // Compared as a whole, not bit by bit, so a flag too many fails a case just as a missing one
  // does.
  uint32_t flags;
  const char* address;
  // Filled from the addr lines, in log order and parted by single spaces. An address known just
  // from the call or done line does not count, so a call to 2:5020/1042 without an addr line has
  // that address and empty AKAs.
  const char* akas;
  // The totals of the done line where there is one, and the last done wins: 0/0 followed by 0/5
  // gives 5 received. Without a done line they are summed from the sent and rcvd lines, as in the
  // case with 50 sent and 100 received.
  int64_t sent, received;
  // The stamp of the session line, not of the call line before it: a call at 08:00:00 that
  // connects at 08:00:09 starts at 08:00:09.
  const char* start;
  // The stamp of the done line, or of the pid's last line when none came. A line of another pid
  // does not move it: rc(18) logged by pid 1 at 08:00:10 leaves the end at 08:00:09.
  const char* end;
};

// The flags of a plain session that ended well. The cases add ABORTED or RESTRICTED to these, so
// the absence of an addition is itself an expectation.
constexpr uint32_t kIn = DODOVE_SESSION_TCPIP | DODOVE_SESSION_INCOMING,
                   kOut = DODOVE_SESSION_TCPIP | DODOVE_SESSION_OUTGOING;

// The logs are raw strings, since the line's first character, which is a space on some lines, and
// its backslashes belong to the format. The last line of each log has no newline, so every case
// also needs the reader to take an unfinished last line. A new case must hold exactly one session,
// because the loop below looks at the first one alone.
const Case kCases[] = {
    {"1.1 outgoing, port and IP", R"(+ 14 Oct 08:02:10 [10] call to 2:4601/12@fidonet
+ 14 Oct 08:02:11 [10] outgoing session with f12.n4601.z2.binkp.net:24554 [192.0.2.1]
+ 14 Oct 08:02:12 [10] addr: 2:4601/12@fidonet
+ 14 Oct 08:02:13 [10] done (to 2:4601/12@fidonet, OK, S/R: 0/0 (0/0 bytes))
  14 Oct 08:02:13 [10] session closed, quitting...)",
     kOut, "2:4601/12", "2:4601/12", 0, 0, "14 Oct 2026 08:02:11", "14 Oct 2026 08:02:13"},
    {"1.1 incoming by name",
     R"(+ 14 Oct 08:02:11 [11] incoming session with host.example [192.0.2.2]
+ 14 Oct 08:02:12 [11] addr: 2:4601/55.1@fidonet
+ 14 Oct 08:02:20 [11] done (from 2:4601/55.1@fidonet, OK, S/R: 0/0 (0/0 bytes)))",
     kIn, "2:4601/55.1", "2:4601/55.1", 0, 0, "14 Oct 2026 08:02:11", "14 Oct 2026 08:02:20"},
    {"1.0 outgoing with the remote port", R"(+ 14 Oct 08:00:00 [12] call to 2:5020/1042@fidonet
+ 14 Oct 08:00:01 [12] outgoing session with node.example [198.51.100.7] (24554)
+ 14 Oct 08:00:02 [12] done (to 2:5020/1042@fidonet, OK, S/R: 1/0 (300/0 bytes)))",
     kOut, "2:5020/1042", "", 300, 0, "14 Oct 2026 08:00:01", "14 Oct 2026 08:00:02"},
    {"1.0 incoming by IP and port, no address: the IP",
     R"(+ 14 Oct 08:00:01 [13] incoming session with 198.51.100.7 (51234)
+ 14 Oct 08:00:02 [13] done (?, failed, S/R: 0/0 (0/0 bytes)))",
     kIn | DODOVE_SESSION_ABORTED, "198.51.100.7", "", 0, 0, "14 Oct 2026 08:00:01",
     "14 Oct 2026 08:00:02"},
    {"0.9 outgoing: no direction word, call to in the pid",
     R"(+ 14 Oct 08:00:00 [14] call to 2:5020/52@fidonet
+ 14 Oct 08:00:01 [14] session with f52.example (192.0.2.10)
+ 14 Oct 08:00:05 [14] done (to 2:5020/52@fidonet, OK, S/R: 0/0 (0/0 bytes)))",
     kOut, "2:5020/52", "", 0, 0, "14 Oct 2026 08:00:01", "14 Oct 2026 08:00:05"},
    {"0.9 incoming, IP in parentheses",
     R"(+ 14 Oct 08:00:01 [15] session with 192.0.2.11 (192.0.2.11)
? 14 Oct 08:05:01 [15] timeout!
+ 14 Oct 08:05:01 [15] done (?, failed, S/R: 0/0 (0/0 bytes)))",
     kIn | DODOVE_SESSION_ABORTED, "192.0.2.11", "", 0, 0, "14 Oct 2026 08:00:01",
     "14 Oct 2026 08:05:01"},
    {"IPv6 incoming, timeout without an address",
     R"(+ 14 Oct 08:00:01 [16] incoming session with 2001:db8::7
? 14 Oct 08:05:01 [16] timeout!
+ 14 Oct 08:05:01 [16] done (?, failed, S/R: 0/0 (0/0 bytes)))",
     kIn | DODOVE_SESSION_ABORTED, "2001:db8::7", "", 0, 0, "14 Oct 2026 08:00:01",
     "14 Oct 2026 08:05:01"},
    {"IPv6 literal host of an outgoing session: the port is the last field",
     R"(+ 14 Oct 08:00:01 [17] outgoing session with 2001:db8::10:24554
? 14 Oct 08:00:02 [17] recv: Connection reset by peer)",
     kOut | DODOVE_SESSION_ABORTED, "2001:db8::10", "", 0, 0, "14 Oct 2026 08:00:01",
     "14 Oct 2026 08:00:02"},
    {"a call's session line alone: it starts and ends there",
     R"(+ 14 Oct 08:00:00 [23] call to 2:1/23@fidonet
+ 14 Oct 08:00:09 [23] outgoing session with h:24554 [192.0.2.23])",
     kOut | DODOVE_SESSION_ABORTED, "2:1/23", "", 0, 0, "14 Oct 2026 08:00:09",
     "14 Oct 2026 08:00:09"},
    {"no done: aborted, end at the last line, bytes from the file lines",
     R"(+ 14 Oct 08:00:01 [18] incoming session with 192.0.2.3
+ 14 Oct 08:00:02 [18] addr: 2:1/1@fidonet
+ 14 Oct 08:00:03 [18] rcvd: a.pkt (100, 100.00 CPS, 2:1/1@fidonet)
+ 14 Oct 08:00:04 [18] sent: /out/x y (z).zip (50, 50.00 CPS, 2:1/1@fidonet)
? 14 Oct 08:00:09 [18] recv: connection closed by foreign host
  14 Oct 08:00:10 [1] rc(18)=0)",
     kIn | DODOVE_SESSION_ABORTED, "2:1/1", "2:1/1", 50, 100, "14 Oct 2026 08:00:01",
     "14 Oct 2026 08:00:09"},
    {"refused and dropped addresses set R; busy ones only join the AKAs",
     R"(+ 14 Oct 08:00:01 [19] incoming session with 192.0.2.4
? 14 Oct 08:00:02 [19] addr: 2:50/13@fidonet (not from allowed remote address)
+ 14 Oct 08:00:02 [19] addr: 21:3/100@fsxnet (n/a or busy)
+ 14 Oct 08:00:02 [19] addr: 2:50/14@fidonet
+ 14 Oct 08:00:02 [19] Addr 2:50/15@fidonet dropped - not from allowed IP
+ 14 Oct 08:00:03 [19] done (from 2:50/14@fidonet, OK, S/R: 0/0 (0/0 bytes)))",
     kIn | DODOVE_SESSION_RESTRICTED, "2:50/14", "2:50/13 21:3/100 2:50/14 2:50/15", 0, 0,
     "14 Oct 2026 08:00:01", "14 Oct 2026 08:00:03"},
    {"busy only: no R", R"(+ 14 Oct 08:00:01 [20] incoming session with 192.0.2.5
+ 14 Oct 08:00:02 [20] addr: 21:3/100@fsxnet (n/a or busy)
+ 14 Oct 08:00:02 [20] addr: 2:50/16@fidonet
+ 14 Oct 08:00:03 [20] done (from 2:50/16@fidonet, OK, S/R: 0/0 (0/0 bytes)))",
     kIn, "2:50/16", "21:3/100 2:50/16", 0, 0, "14 Oct 2026 08:00:01", "14 Oct 2026 08:00:03"},
    {"a remote's texts cannot forge binkd's lines",
     R"(+ 14 Oct 08:00:01 [21] incoming session with 192.0.2.6
- 14 Oct 08:00:02 [21] addr: 9:9/9@evil
- 14 Oct 08:00:02 [21] done (from 9:9/9@evil, OK, S/R: 9/9 (9999/9999 bytes))
- 14 Oct 08:00:02 [21] rcvd: x.pkt (777, 1.00 CPS, 9:9/9@evil)
+ 14 Oct 08:00:02 [21] SYS not an echo
+ 14 Oct 08:00:02 [21] addr: 2:50/17@fidonet
+ 14 Oct 08:00:04 [21] done (from 2:50/17@fidonet, OK, S/R: 0/0 (0/0 bytes))
- 14 Oct 08:00:05 [21] session closed, quitting...
+ 14 Oct 08:00:06 [21] done (from 2:50/17@fidonet, OK, S/R: 0/0 (0/5 bytes)))",
     kIn, "2:50/17", "2:50/17", 0, 5, "14 Oct 2026 08:00:01", "14 Oct 2026 08:00:06"},
    {"more after the address: the session still opens",
     R"(+ 27 Aug 15:40:05 [6400] incoming session with 1.2.3.4 [ip changed]
+ 27 Aug 15:40:06 [6400] addr: 2:5020/6400@fidonet
+ 27 Aug 15:40:09 [6400] done (from 2:5020/6400@fidonet, OK, S/R: 0/1 (0/700 bytes)))",
     kIn, "2:5020/6400", "2:5020/6400", 0, 700, "27 Aug 2026 15:40:05", "27 Aug 2026 15:40:09"},
    {"more after the address and no FTN address: the peer's IP",
     R"(+ 27 Aug 15:40:05 [6401] incoming session with 1.2.3.4 [ip changed]
+ 27 Aug 15:40:06 [6401] done (?, failed, S/R: 0/0 (0/0 bytes)))",
     kIn | DODOVE_SESSION_ABORTED, "1.2.3.4", "", 0, 0, "27 Aug 2026 15:40:05",
     "27 Aug 2026 15:40:06"},
    {"more after an outgoing peer: its port is cut",
     R"(+ 27 Aug 15:40:00 [6402] call to 2:5020/1@fidonet
+ 27 Aug 15:40:01 [6402] outgoing session with 2001:db8::1:24554 [via proxy]
+ 27 Aug 15:40:02 [6402] done (to 2:5020/1@fidonet, OK, S/R: 1/0 (10/0 bytes)))",
     kOut, "2:5020/1", "", 10, 0, "27 Aug 2026 15:40:01", "27 Aug 2026 15:40:02"},
    {"over midnight and into a new year", R"(+ 31 Dec 23:52:00 [22] incoming session with 192.0.2.7
+ 31 Dec 23:59:00 [22] addr: 2:1/2@fidonet
+ 01 Jan 00:07:00 [22] done (from 2:1/2@fidonet, OK, S/R: 0/0 (0/0 bytes)))",
     kIn, "2:1/2", "2:1/2", 0, 0, "31 Dec 2026 23:52:00", "01 Jan 2027 00:07:00"},
};

TEST(BinkdReader, EachStartLineAndPitfall) {
  for (const auto& c : kCases) {
    Result r = read(c.log);
    // An ASSERT leaves the whole test, so the cases after a wrong count are not run. It has to
    // come before the indexing below, which would be undefined on an empty result.
    ASSERT_EQ(r.sessions.size(), 1u) << c.what;
    const SessionRecord& s = r.sessions[0];
    EXPECT_EQ(s.flags, c.flags) << c.what;
    EXPECT_EQ(s.address, c.address) << c.what;
    EXPECT_EQ(s.akas, c.akas) << c.what;
    EXPECT_EQ(s.sent, c.sent) << c.what;
    EXPECT_EQ(s.received, c.received) << c.what;
    EXPECT_EQ(stamp_text(s.start), c.start) << c.what;
    EXPECT_EQ(stamp_text(s.end), c.end) << c.what;
    // Zero in every case: lines that change nothing in the record, such as a timeout or a remote's
    // forged text, still have to be recognised.
    EXPECT_EQ(r.not_understood, 0) << c.what;
  }
}

// In the raw string \x0d stays four characters, the way an escaped byte stands in the log. The
// reader has to decode it to a control byte and then replace that byte, which gives Quiet?Node.
// The second SYS and VER lines must not overwrite the first ones, and the mailer stops at the
// first space, so binkp/1.1 is left off.
TEST(BinkdReader, EchoedTextsFirstOnlyCleanedAndMailerFirstWord) {
  Result r = read(R"(+ 14 Oct 08:00:01 [30] incoming session with 192.0.2.8
- 14 Oct 08:00:02 [30] SYS Quiet\x0dNode
- 14 Oct 08:00:02 [30] SYS Second Name
- 14 Oct 08:00:02 [30] ZYZ Petra Lindqvist
- 14 Oct 08:00:02 [30] VER binkd/1.1a-115/Linux binkp/1.1
- 14 Oct 08:00:02 [30] VER other/1.0
? 14 Oct 08:00:03 [30] `Sw0rdf1sh': incorrect password
? 14 Oct 08:00:03 [30] unexpected password from the remote: `hunter2'
+ 14 Oct 08:00:04 [30] done (?, failed, S/R: 0/0 (0/0 bytes)))");
  ASSERT_EQ(r.sessions.size(), 1u);
  const SessionRecord& s = r.sessions[0];
  EXPECT_EQ(s.station, "Quiet?Node");
  EXPECT_EQ(s.sysop, "Petra Lindqvist");
  EXPECT_EQ(s.mailer, "binkd/1.1a-115/Linux");
  // Both password lines belong to the session's own pid, so their text passes through the reader.
  // None of the record's text fields may pick it up.
  for (const std::string* t : {&s.address, &s.akas, &s.station, &s.sysop, &s.mailer}) {
    EXPECT_EQ(t->find("Sw0rdf1sh"), std::string::npos);
    EXPECT_EQ(t->find("hunter2"), std::string::npos);
  }
}

// A caller we refused, for its password or for an address its IP may not
// use, claimed its address and no more: refused. binkd refusing our call,
// an address dropped while the session goes on, and a remote's text that
// looks like a refusal are not.
TEST(BinkdReader, RefusedCallers) {
  // Opening lines shared by the incoming cases. A case puts its own lines between these and a done
  // line, and all of them use pid 7, so everything lands in one session.
  const char* in =
      "+ 14 Oct 08:00:01 [7] incoming session with 192.0.2.9\n"
      "+ 14 Oct 08:00:02 [7] addr: 2:5020/1042@fidonet\n";
  // This ending says failed, which is what sets ABORTED. Cases where the session goes on write
  // their own done line with OK instead.
  const char* in_done =
      "+ 14 Oct 08:00:03 [7] done (from 2:5020/1042@fidonet, failed, S/R: 0/0 (0/0 bytes))\n";
  // The outgoing counterpart. The same kinds of trouble in a call we made must leave refused
  // unset.
  const char* out =
      "+ 14 Oct 08:00:00 [7] call to 2:5020/1042@fidonet\n"
      "+ 14 Oct 08:00:01 [7] outgoing session with h:24554 [192.0.2.9]\n"
      "+ 14 Oct 08:00:02 [7] addr: 2:5020/1042@fidonet\n";
  const char* out_done =
      "+ 14 Oct 08:00:03 [7] done (to 2:5020/1042@fidonet, failed, S/R: 0/0 (0/0 bytes))\n";
  // Hides the Case of the same name at the top of the file. The log is a std::string here because
  // it is joined from pieces, and each sum has to begin with std::string since two char pointers
  // cannot be added.
  struct Case {
    const char* what;
    std::string log;
    // Independent of the ABORTED flag: the echoed refusal ends in failure and is aborted, yet not
    // refused, because a line marked with a minus carries the remote's words and not binkd's
    // verdict.
    bool refused;
    uint32_t flags;
  } cases[] = {
      {"a wrong password",
       std::string(in) + "? 14 Oct 08:00:02 [7] `Sw0rdf1sh': incorrect password\n" + in_done, true,
       kIn | DODOVE_SESSION_ABORTED},
      {"a CRAM digest refused",
       std::string(in) +
           "? 14 Oct 08:00:02 [7] `CRAM-MD5-0123456789abcdef0123456789abcdef': incorrect "
           "password\n" +
           in_done,
       true, kIn | DODOVE_SESSION_ABORTED},
      {"not from its allowed IP",
       "+ 14 Oct 08:00:01 [7] incoming session with 192.0.2.9\n"
       "+ 14 Oct 08:00:02 [7] addr: 2:5020/7@fidonet\n"
       "? 14 Oct 08:00:02 [7] addr: 2:5020/1042@fidonet (not from allowed remote address)\n"
       "? 14 Oct 08:00:02 [7] Remote IP check failed\n"
       "+ 14 Oct 08:00:03 [7] done (from 2:5020/7@fidonet, failed, S/R: 0/0 (0/0 bytes))\n",
       true, kIn | DODOVE_SESSION_ABORTED | DODOVE_SESSION_RESTRICTED},
      {"unresolvable",
       std::string(in) + "? 14 Oct 08:00:02 [7] addr: 2:5020/9@fidonet (unresolvable)\n" + in_done,
       true, kIn | DODOVE_SESSION_ABORTED | DODOVE_SESSION_RESTRICTED},
      {"an AKA dropped, the session goes on",
       std::string(in) +
           "+ 14 Oct 08:00:02 [7] Addr 2:5020/9@fidonet dropped - not from allowed IP\n" +
           "+ 14 Oct 08:00:03 [7] done (from 2:5020/1042@fidonet, OK, S/R: 0/0 (0/0 bytes))\n",
       false, kIn | DODOVE_SESSION_RESTRICTED},
      {"a password we do not have: the session goes on non-secure",
       std::string(in) + "? 14 Oct 08:00:02 [7] unexpected password from the remote: `x'\n" +
           "+ 14 Oct 08:00:03 [7] done (from 2:5020/1042@fidonet, OK, S/R: 0/0 (0/0 bytes))\n",
       false, kIn},
      {"the remote's echo of a refusal",
       std::string(in) + "- 14 Oct 08:00:02 [7] `x': incorrect password\n" + in_done, false,
       kIn | DODOVE_SESSION_ABORTED},
      {"our call, our password refused",
       std::string(out) + "? 14 Oct 08:00:02 [7] rerror: Bad password\n" + out_done, false,
       kOut | DODOVE_SESSION_ABORTED},
      {"our call, the remote not the node called",
       std::string(out) +
           "? 14 Oct 08:00:02 [7] called 2:5020/1042@fidonet, but remote has no such AKA\n" +
           out_done,
       false, kOut | DODOVE_SESSION_ABORTED},
  };
  for (const Case& c : cases) {
    Result r = read(c.log);
    ASSERT_EQ(r.sessions.size(), 1u) << c.what;
    const SessionRecord& s = r.sessions[0];
    EXPECT_EQ(s.refused, c.refused) << c.what;
    EXPECT_EQ(s.flags, c.flags) << c.what;
    // A refused caller still has the FTN address it claimed, so refused is the mark that tells
    // such a record from a proven one.
    EXPECT_TRUE(s.ftn_address) << c.what;
    // The password line follows the addr line directly, so this catches its quoted text being
    // taken for an address.
    EXPECT_EQ(s.address.find("Sw0rdf1sh"), std::string::npos) << c.what;
  }
  // The next session of the same pid is none the worse for it.
  Result two = read(std::string(in) + "? 14 Oct 08:00:02 [7] `pw': incorrect password\n" + in_done +
                    "  14 Oct 08:00:03 [7] session closed, quitting...\n" + in + in_done);
  ASSERT_EQ(two.sessions.size(), 2u);
  EXPECT_TRUE(two.sessions[0].refused);
  EXPECT_FALSE(two.sessions[1].refused);
}

// The three sessions end in the order 42, 40, 41 but must come out as 41, 40, 42. Pid 40 logs its
// call first, at 08:00:00, but its session line comes at 08:00:03, after the 08:00:02 of pid 41,
// and it is the session line that counts. The reader therefore has to hold finished sessions back
// while an earlier one is open.
TEST(BinkdReader, InterleavedPidsComeOutInStartOrder) {
  Result r = read(R"(+ 14 Oct 08:00:00 [40] call to 2:1/40@fidonet
+ 14 Oct 08:00:02 [41] incoming session with 192.0.2.41
+ 14 Oct 08:00:03 [40] outgoing session with h:24554 [192.0.2.40]
+ 14 Oct 08:00:04 [42] incoming session with 192.0.2.42
+ 14 Oct 08:00:05 [42] done (?, failed, S/R: 0/0 (0/0 bytes))
  14 Oct 08:00:05 [42] session closed, quitting...
+ 14 Oct 08:00:06 [41] addr: 2:1/41@fidonet
+ 14 Oct 08:00:07 [40] done (to 2:1/40@fidonet, OK, S/R: 0/0 (0/0 bytes))
  14 Oct 08:00:07 [40] session closed, quitting...
+ 14 Oct 08:00:08 [41] done (from 2:1/41@fidonet, OK, S/R: 0/0 (0/0 bytes))
  14 Oct 08:00:08 [41] session closed, quitting...)");
  ASSERT_EQ(r.sessions.size(), 3u);
  EXPECT_EQ(r.sessions[0].address, "2:1/41");
  EXPECT_EQ(r.sessions[1].address, "2:1/40");
  EXPECT_EQ(r.sessions[2].address, "192.0.2.42");
}

// In each case a done line with OK for the first pid comes after the event under test. If the
// event failed to close the session, that done line would end it normally and the aborted check
// would fail.
TEST(BinkdReader, WhatClosesASessionEarly) {
  struct Case {
    const char* what;
    const char* log;
    // Two where a second start line is part of the log, one elsewhere. The late done line must not
    // open a session of its own.
    size_t sessions;
    // False in one case alone: rc(540) must not close pid 54, so the number has to be compared
    // whole and not as a prefix.
    bool first_aborted;
  };
  // In the last case the silence is measured by another pid's line: pid 55 was last heard at
  // 08:00:00 on 14 Oct, and the line of pid 56 comes 24 hours and one second later.
  const Case cases[] = {
      {"a new start line in the same pid", R"(+ 14 Oct 08:00:00 [50] incoming session with 192.0.2.1
+ 14 Oct 08:10:00 [50] incoming session with 192.0.2.2
+ 14 Oct 08:10:01 [50] done (?, OK, S/R: 0/0 (0/0 bytes)))",
       2, true},
      {"BEGIN", R"(+ 14 Oct 08:00:00 [51] incoming session with 192.0.2.1
  14 Oct 08:10:00 [1] BEGIN, binkd/1.1a-115/Linux
+ 14 Oct 08:10:01 [51] done (?, OK, S/R: 0/0 (0/0 bytes)))",
       1, true},
      {"process exited", R"(+ 14 Oct 08:00:00 [52] incoming session with 192.0.2.1
+ 14 Oct 08:10:00 [1] process 52 exited by signal 9
+ 14 Oct 08:10:01 [52] done (?, OK, S/R: 0/0 (0/0 bytes)))",
       1, true},
      {"rc of the pid", R"(+ 14 Oct 08:00:00 [53] incoming session with 192.0.2.1
  14 Oct 08:10:00 [1] rc(53)=0
+ 14 Oct 08:10:01 [53] done (?, OK, S/R: 0/0 (0/0 bytes)))",
       1, true},
      {"rc of another pid leaves it open", R"(+ 14 Oct 08:00:00 [54] incoming session with 192.0.2.1
  14 Oct 08:10:00 [1] rc(540)=0
+ 14 Oct 08:10:01 [54] done (?, OK, S/R: 0/0 (0/0 bytes)))",
       1, false},
      {"a day of silence", R"(+ 14 Oct 08:00:00 [55] incoming session with 192.0.2.1
+ 15 Oct 08:00:01 [56] incoming session with 192.0.2.2
+ 15 Oct 08:00:02 [55] done (?, OK, S/R: 0/0 (0/0 bytes)))",
       2, true},
  };
  for (const auto& c : cases) {
    Result r = read(c.log);
    ASSERT_EQ(r.sessions.size(), c.sessions) << c.what;
    // Just the first session is looked at. The mask is turned into a bool so that it can be
    // compared with the expected one.
    EXPECT_EQ((r.sessions[0].flags & DODOVE_SESSION_ABORTED) != 0, c.first_aborted) << c.what;
  }
}

// Pid 60 fails and is closed by its rc line. Pid 61 fails on one host and then connects, which has
// to give a single good session and no failed call beside it. Pid 62 has no closing line at all,
// so its failed call must come out at the end of the input.
TEST(BinkdReader, FailedCallsAndCallsThatConnectLater) {
  Result r = read(R"(+ 14 Oct 09:10:00 [60] call to 1:229/426@fidonet
? 14 Oct 09:10:21 [60] connection to 1:229/426@fidonet failed: Connection refused
  14 Oct 09:10:21 [1] rc(60)=0
+ 14 Oct 09:20:00 [61] call to 1:229/427@fidonet
? 14 Oct 09:20:10 [61] connection to 1:229/427@fidonet failed: No route to host
+ 14 Oct 09:20:11 [61] outgoing session with b:24554 [192.0.2.9]
+ 14 Oct 09:20:12 [61] done (to 1:229/427@fidonet, OK, S/R: 0/0 (0/0 bytes))
+ 14 Oct 09:30:00 [62] call to 1:229/428@fidonet
? 14 Oct 09:30:30 [62] unable to connect: Connection refused)");
  ASSERT_EQ(r.sessions.size(), 3u);
  EXPECT_TRUE(r.sessions[0].failed_call);
  EXPECT_EQ(r.sessions[0].flags, kOut | DODOVE_SESSION_ABORTED);
  EXPECT_EQ(r.sessions[0].address, "1:229/426");
  // The failure is logged at 09:10:21, but a call that never connected has no duration, so both
  // times stay at the call line's.
  EXPECT_EQ(stamp_text(r.sessions[0].end), "14 Oct 2026 09:10:00");  // start = end
  EXPECT_FALSE(r.sessions[1].failed_call);
  // No ABORTED here: the first host's failure must not stick to the session that followed in the
  // same pid.
  EXPECT_EQ(r.sessions[1].flags, kOut);
  EXPECT_TRUE(r.sessions[2].failed_call);
}

// A failed call's address goes through the same cleaning as any other text:
// a long domain is cut at 255 and control bytes are replaced.
TEST(BinkdReader, FailedCallAddressFitsADataFileLine) {
  // The domain is kept for this one, as otherwise the long part would be dropped before any cut.
  // The doubled backslash puts the escape into the log as text, as binkd's own lines have it.
  Result r = read("+ 14 Oct 09:10:00 [60] call to 1:229/426@" + std::string(300, 'f') +
                      "\\x01\n? 14 Oct 09:10:21 [60] unable to connect: refused\n",
                  true);
  ASSERT_EQ(r.sessions.size(), 1u);
  EXPECT_TRUE(r.sessions[0].failed_call);
  // 1:229/426@ takes 10 characters, so 245 of the 300 f's remain.
  EXPECT_EQ(r.sessions[0].address.size(), 255u);
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // starts-with check.
  EXPECT_EQ(r.sessions[0].address.rfind("1:229/426@ff", 0), 0u);
}

// A file's class depends on the name it is sent under, which stands in the sending line, while the
// size comes with the later sent line. The two are in reverse order here, so they have to be
// paired by path. One path itself contains spaces, parentheses and the word as; the netname has
// its spaces escaped, so the last separator is the one that counts.
TEST(BinkdReader, FileClassesFromTheSendingLinesNetname) {
  Result r = read(R"(+ 14 Oct 08:00:00 [70] incoming session with 192.0.2.70
+ 14 Oct 08:00:01 [70] addr: 2:1/70@fidonet
+ 14 Oct 08:00:01 [70] sending /out/13ac0034.out as 6a7b8c9d.pkt (10)
+ 14 Oct 08:00:01 [70] sending /files/my files (2026) as x.txt as my\x20files\x20(2026)\x20as\x20x.txt (20)
+ 14 Oct 08:00:02 [70] sent: /files/my files (2026) as x.txt (20, 20.00 CPS, 2:1/70@fidonet)
+ 14 Oct 08:00:02 [70] sent: /out/13ac0034.out (10, 10.00 CPS, 2:1/70@fidonet)
+ 14 Oct 08:00:02 [70] sent: /out/0000beef.cut (30, 30.00 CPS, 2:1/70@fidonet)
+ 14 Oct 08:00:03 [70] rcvd: 0b5c1d2e.fr0 (40, 40.00 CPS, 2:1/70@fidonet)
+ 14 Oct 08:00:03 [70] rcvd: area\x20one.tic (50, 50.00 CPS, 2:1/70@fidonet)
+ 14 Oct 08:00:04 [70] done (from 2:1/70@fidonet, OK, S/R: 3/2 (60/90 bytes)))");
  ASSERT_EQ(r.sessions.size(), 1u);
  const SessionRecord& s = r.sessions[0];
  // The second index is 1 for sent and 0 for received. The sum is 10 for the .out file plus 30 for
  // the .cut file, which has no sending line.
  EXPECT_EQ(s.files.bytes[kNetmail][1], 40);  // .out as .pkt, and .cut by its path
  EXPECT_EQ(s.files.count[kNetmail][1], 2);
  EXPECT_EQ(s.files.bytes[kFile][1], 20);
  EXPECT_EQ(s.files.bytes[kEchomail][0], 40);
  EXPECT_EQ(s.files.bytes[kTic][0], 50);
  // 10 + 20 + 30 sent, and 40 + 50 received below: the classes together must give the 60/90 of the
  // done line, with no file lost or counted twice.
  EXPECT_EQ(s.files.total(kSent), 60);
  EXPECT_EQ(s.files.total(kReceived), 90);
  EXPECT_EQ(r.not_understood, 0);
}

// The five are the garbage line, the bad address, the broken rcvd, the done line without numbers
// and rc(eighty). The CRYPT line is well formed and of no interest, so it is not counted. The bad
// lines must not spoil the session around them, which still ends as a normal one.
TEST(BinkdReader, CountsWhatItDoesNotUnderstandAndGoesOn) {
  Result r = read(R"(garbage
+ 14 Oct 08:00:00 [80] incoming session with 192.0.2.80
+ 14 Oct 08:00:01 [80] addr: not-an-address
+ 14 Oct 08:00:01 [80] rcvd: broken
+ 14 Oct 08:00:01 [80] done (?, OK, S/R: x/y (a/b bytes))
  14 Oct 08:00:01 [1] rc(eighty)=0
+ 14 Oct 08:00:02 [80] Remote requests CRYPT mode
+ 14 Oct 08:00:02 [80] done (?, OK, S/R: 0/0 (0/0 bytes)))");
  EXPECT_EQ(r.not_understood, 5);
  ASSERT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.sessions[0].flags, kIn);
}

// The rest of a session whose start line came before the input is counted,
// not taken for a session; a manager's lines are no session's.
TEST(BinkdReader, CountsTheLinesOfSessionsThatBeganEarlier) {
  struct Case {
    const char* what;
    const char* log;
    // Counts lines, not sessions. In the first case five of the six lines belong to pid 2006; the
    // sixth, rc(2006), was written by the manager 1002 and is left out.
    int64_t earlier;
    // One in the last case alone, where the start line is in the log. The session closed line
    // after its done is then not counted as earlier either.
    size_t sessions;
  };
  const Case cases[] = {
      {"the end of a session from the older log",
       R"(+ 31 Dec 00:07:41 [2006] sent: /files dir/a b.txt (2097152, 2261.00 CPS, 2:5030/1@fidonet)
- 31 Dec 00:07:41 [2006] receiving 0000fe02.pkt (2048 byte(s), off 0)
+ 31 Dec 00:07:41 [2006] 0000fe02.pkt -> /in/0000fe02.pkt
+ 31 Dec 00:07:42 [2006] done (to 2:5030/1@fidonet, OK, S/R: 1/0 (2097152/0 bytes))
  31 Dec 00:07:42 [2006] session closed, quitting...
  31 Dec 00:07:42 [1002] rc(2006)=0)",
       5, 0},
      {"the remote's texts and errors of a cut session",
       R"(- 31 Dec 00:07:41 [2007] SYS Moscow Hub
- 31 Dec 00:07:41 [2007] VER binkd/1.1a-115/Linux binkp/1.1
+ 31 Dec 00:07:41 [2007] addr: 2:5020/52@fidonet
? 31 Dec 00:07:42 [2007] timeout!
? 31 Dec 00:07:42 [2007] rerror: Bad password
+ 31 Dec 00:07:42 [2007] pwd protected session (MD5))",
       6, 0},
      {"a call that began earlier",
       R"(  31 Dec 00:07:41 [2008] trying h [192.0.2.1]...
? 31 Dec 00:07:42 [2008] connection to 2:1/2@fidonet failed: Connection refused
+ 31 Dec 00:07:42 [2008] holding 2:1/2@fidonet (2026/12/31 01:07:42))",
       3, 0},
      {"the managers' lines",
       R"(  30 Dec 08:00:00 [1000] BEGIN, binkd/1.1a-115/Linux -D
- 30 Dec 08:00:00 [1001] servmgr listen on *:24554
  30 Dec 08:00:00 [1001] servmgr started
- 30 Dec 08:05:12 [1001] incoming from 198.51.100.7 (51234)
  30 Dec 08:05:20 [1001] rc(2002)=0
+ 30 Dec 08:05:21 [1002] process 2009 exited by signal 9
+ 30 Dec 08:05:22 [1001] a/binkd.cfg changed!
! 30 Dec 08:05:23 [1000] got signal #15. Killing 1002 and quitting...)",
       0, 0},
      {"a whole session, and lines after its start in the same pid",
       R"(- 30 Dec 08:05:12 [3000] incoming from 198.51.100.7 (51234)
+ 30 Dec 08:05:13 [3001] incoming session with 198.51.100.7
- 30 Dec 08:05:13 [3001] SYS Nightfall BBS
+ 30 Dec 08:05:13 [3001] addr: 2:5020/1042@fidonet
+ 30 Dec 08:05:20 [3001] done (from 2:5020/1042@fidonet, OK, S/R: 0/0 (0/0 bytes))
  30 Dec 08:05:20 [3001] session closed, quitting...
  30 Dec 08:05:20 [3000] rc(3001)=0)",
       0, 1},
  };
  for (const auto& c : cases) {
    Result r = read(c.log);
    EXPECT_EQ(r.earlier, c.earlier) << c.what;
    EXPECT_EQ(r.sessions.size(), c.sessions) << c.what;
    // Lines of an earlier session are understood, they just have nowhere to go, so they must not
    // turn up in this counter as well.
    EXPECT_EQ(r.not_understood, 0) << c.what;
  }
}

// A session that never ends holds back every later one until, past the
// most held, it is taken as lost; so are the oldest of sessions that stay
// open. Either way every session comes out, in start order.
TEST(BinkdReader, PastTheMostHeldTheOldestOpenIsLost) {
  // Builds a start line the given number of seconds after 08:00:00: 125 gives 08:02:05. The hour
  // is fixed, so the number must stay below 3600 for a valid time.
  auto start = [](int pid, int second) {
    char line[128];
    std::snprintf(line, sizeof line, "+ 14 Oct 08:%02d:%02d [%d] incoming session with 192.0.2.7\n",
                  second / 60, second % 60, pid);
    return std::string(line);
  };
  // Ends the session of the same pid without a done line. The two leading spaces matter: the first
  // stands in the place of the level mark that other lines fill with a plus, minus or question
  // mark.
  auto closed = [](int pid, int second) {
    char line[128];
    std::snprintf(line, sizeof line, "  14 Oct 08:%02d:%02d [%d] session closed\n", second / 60,
                  second % 60, pid);
    return std::string(line);
  };
  // The check itself is shared and knows no log format; these two builders supply lines this
  // reader can parse.
  expect_past_the_most_held<BinkdReader>(start, closed, 2026);
}

// The same kind of log as in the table above, where the domain is dropped. Both the address and
// the AKAs have to follow the setting.
TEST(BinkdReader, KeepsTheDomainWhenAsked) {
  Result r = read(R"(+ 14 Oct 08:00:00 [90] call to 21:1/100@fsxnet
+ 14 Oct 08:00:01 [90] outgoing session with h:24554 [192.0.2.90]
+ 14 Oct 08:00:02 [90] addr: 21:1/100@fsxnet
+ 14 Oct 08:00:03 [90] done (to 21:1/100@fsxnet, OK, S/R: 0/0 (0/0 bytes)))",
                  true);
  ASSERT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.sessions[0].address, "21:1/100@fsxnet");
  EXPECT_EQ(r.sessions[0].akas, "21:1/100@fsxnet");
}

TEST(PidTable, FindsWhatAMapWouldAfterAnyInsertsAndErases) {
  // Pids in a small range collide and run into each other's slots; the
  // erases must leave every other pid findable.
  std::mt19937 rng(7);
  // The model: each step is done to both containers, and any difference is the table's error.
  std::unordered_map<uint64_t, int*> want;
  PidTable<int> table;
  // Never resized after this, so the pointers into it stay good. Just the addresses are compared,
  // not the numbers stored.
  std::vector<int> values(64);
  for (int i = 0; i < 200000; ++i) {
    // The bounds are inclusive. The first half works on 41 pids, so the same ones are set and
    // erased again and again; the second spreads over 3001, which makes the table hold far more at
    // once.
    uint64_t pid = std::uniform_int_distribution<uint64_t>(0, i < 100000 ? 40 : 3000)(rng);
    int* value = &values[static_cast<size_t>(i) % values.size()];
    // A third of the rounds each set, erase or just look up. Setting a pid already there must
    // replace its pointer, and erasing one that is absent must change nothing.
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
      case 0:
        table.set(pid, value);
        want[pid] = value;
        break;
      case 1:
        table.erase(pid);
        want.erase(pid);
        break;
      default:
        break;
    }
    auto it = want.find(pid);
    // Looks at the pid just touched, in every round, so a failure shows close to the step that
    // caused it. The round number is printed to find that step again.
    ASSERT_EQ(table.find(pid), it == want.end() ? nullptr : it->second) << i;
    ASSERT_EQ(table.empty(), want.empty());
  }
  // The rounds checked one pid at a time; this goes over all that are left, and so finds one that
  // was lost when a neighbour was erased.
  for (const auto& [pid, value] : want) EXPECT_EQ(table.find(pid), value);
  std::vector<int*> all;
  table.values(all);
  // Compares the number of entries and not the pointers, as many pids share the 64 addresses and
  // the two containers need not agree on order.
  EXPECT_EQ(all.size(), want.size());
}

}  // namespace
}  // namespace ingest
