/*
 * Checks how ifcico's log text becomes session records, from one line's prefix up to whole logs.
 * Snippets go through read(), which hands them to read_with, and log files through read_file(),
 * which drives the reader by hand. Both give a Result with the sessions found and two counts:
 * lines not understood, and lines of sessions that began earlier. Tables pair input with the
 * fields it must give, and the loops add the row's text or file name to their assertions, so that
 * a failure names its row. The log lines carry no year, so 2027 is passed in, and the expected
 * stamps depend on it.
 */
#include "ifcico_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dodove.h"
#include "log_file.h"
#include "reader_fixture.h"

namespace ingest {
namespace {

using Result = ReadResult;

// The year here must agree with the "2027" spelled out in the expected start and end texts. With
// keep_domain left false, "2:5020/20@fidonet" comes out as "2:5020/20", which is the form the
// tables expect.
Result read(const std::string& log, bool keep_domain = false) {
  return read_with<IfcicoReader>(log, keep_domain, 2027);
}

// The calls must keep this order: the year is set before the first line is read, and finish()
// comes before the results are taken. A session without an end line, such as a killed caller's,
// can be complete only once the input is known to have ended. The sink is declared before the
// reader that is given it, so it is destroyed after it.
Result read_file(const std::string& path) {
  Collect c;
  IfcicoReader r(false, c);
  r.set_year(2027);
  LogFile f;
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns a Result. A file that fails to open is therefore reported, with its
  // path, and the function still goes on.
  EXPECT_TRUE(f.open(path)) << path;
  // All the work is done in the condition, so the body is empty; the loop ends when read() first
  // returns false.
  while (r.read(f, INT64_MAX)) {
  }
  r.finish();
  // The braces fill the result by position: the sessions, then the lines not understood, then
  // those of earlier sessions. The two counts must not change places.
  return {c.got, r.lines_not_understood(), r.lines_of_earlier_sessions()};
}

const std::string kLogs = INGEST_LOGS;

TEST(IfcicoLine, ThePrefixAndNothingElse) {
  // The defaults let a refused row give only its line and false. The loop leaves such a row before
  // it compares any field, so the empty program and zero pid are never expected values there.
  struct Case {
    const char* line;
    bool ok;
    const char* program = "";
    uint64_t pid = 0;
    const char* message = "";
  };
  // The refused rows mark the edges of the prefix: day 00, hour 24, a one-digit day without its
  // padding blank, an unknown month, an empty pid or program, a blank within the program, and a
  // missing colon. Second 60 is accepted, as a leap second needs. A line may end right after the
  // colon, giving an empty message, but a message that is there needs a blank before it: "[5]:"
  // passes and "[5]:x" does not.
  const Case cases[] = {
      {"Jan 01 10:10:47 local ifcico[31603]: start outbound EMSI session", true, "ifcico", 31603,
       "start outbound EMSI session"},
      {"Dec 31 23:59:60 local ifcico.ttyS1[7]: x", true, "ifcico.ttyS1", 7, "x"},
      {"Jan 01 12:07:55 local ifcico.pts/0[3700]: chat got \"OK\", continue", true, "ifcico.pts/0",
       3700, "chat got \"OK\", continue"},
      {"Feb  3 01:02:03 local ifindex[9]: rc=0", true, "ifindex", 9, "rc=0"},  // a padded day
      {"Jan 01 10:10:47 local ifcico[5]:", true, "ifcico", 5, ""},
      {"Jan 01 10:10:47 host ifcico[5]: x", false},  // the literal "local"
      {"Jan 00 10:10:47 local ifcico[5]: x", false},
      {"Jan 01 24:10:47 local ifcico[5]: x", false},
      {"Jun 1 10:10:47 local ifcico[5]: x", false},
      {"Jux 01 10:10:47 local ifcico[5]: x", false},
      {"Jan 01 10:10:47 local ifcico[]: x", false},
      {"Jan 01 10:10:47 local [5]: x", false},
      {"Jan 01 10:10:47 local ifcico[5] x", false},
      {"Jan 01 10:10:47 local ifcico[5]:x", false},
      {"Jan 01 10:10:47 local if cico[5]: x", false},
      {"+ 01 Jan 10:22:01 [1803] call to 2:5020/20@fidonet", false},  // binkd's
      {"\terrno=111 : Connection refused", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that a field the parser failed to set cannot pass with the
    // value of the row before.
    IfcicoLine l;
    ASSERT_EQ(parse_ifcico_line(c.line, l), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(l.program, c.program) << c.line;
    EXPECT_EQ(l.pid, c.pid) << c.line;
    EXPECT_EQ(l.message, c.message) << c.line;
  }
  // The table leaves the time out, so it is checked once here, on a padded day. Months count from
  // 1, so Feb is 2, and 01:02:03 is 1 * 3600 + 2 * 60 + 3 = 3723 seconds.
  IfcicoLine l;
  ASSERT_TRUE(parse_ifcico_line("Feb  3 01:02:03 local ifcico[1]: x", l));
  EXPECT_EQ(l.time.month, 2);
  EXPECT_EQ(l.time.day, 3);
  EXPECT_EQ(l.time.hour * 3600 + l.time.minute * 60 + l.time.second, 3723);
}

// Short names, so that a row can join its flags with |. The whole word is compared, so a bit too
// many fails a row just as a missing one does. A row without kTcp is a call by modem, or one that
// never got as far as a connection.
constexpr uint32_t kTcp = DODOVE_SESSION_TCPIP, kIn = DODOVE_SESSION_INCOMING,
                   kOut = DODOVE_SESSION_OUTGOING, kAborted = DODOVE_SESSION_ABORTED;

// One session (or failed call) per snippet of real lines, and what it must
// come out as.
struct Case {
  const char* what;
  const char* log;
  uint32_t flags;
  // The two are independent. A failed call has has_done set as well, since its end line was read;
  // only the killed caller, whose lines just stop, has it false.
  bool failed_call, has_done;
  // For a call of ours the address is the node called, even when the remote names another first:
  // the first row calls 2:5020/20, is told 2:5020/21 first, and keeps 2:5020/20. For an answer it
  // is the first address given, or the caller's IP when none came. The akas are all the addresses
  // given, in log order with a blank between, and the line is what follows "ifcico." in the
  // program, so "ifcico.pts/0" gives "pts/0".
  const char *address, *akas, *station, *line;
  // Taken from the modem's intro text: " 33600/ARQ/V34/LAPM/V42BIS" gives 33600. It stays 0 over
  // TCP, and also for an answer on a line, whose log tells no speed.
  uint32_t speed;
  // Bytes count when a line tells that they moved, not when a file is announced. The killed caller
  // had announced 80000000 bytes of big.bin, yet its sent is the 900 of the file before it. Bytes
  // moved before a drop do count, as in the 27648 received of the broken file.
  int64_t sent, received;
  // Compared as text with what stamp_text makes. A failed call ends at its own start, whatever its
  // later lines say: the one that nothing listens to begins at 12:18:57 and logs its failure at
  // 12:18:58, but both stamps are 12:18:57.
  const char *start, *end;
};

// Each row holds the lines of one process and must give exactly one session, although some repeat
// the options line after the handshake. The logs are raw strings, so their lines have to start in
// the first column: any indent would become part of the log, as the tab before "errno=111" is
// meant to be.
const Case kCases[] = {
    {"a TCP call: the node called, every address it gave, the end of each file",
     R"(Jan 01 12:18:38 local ifcico[5822]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy
Jan 01 12:18:38 local ifcico[5822]: calling 2:5020/20 (Unknown, addr 127.0.0.1:42401)
Jan 01 12:18:38 local ifcico[5822]: established IFC/TCP connection with 127.0.0.1
Jan 01 12:18:38 local ifcico[5822]: start outbound EMSI session
Jan 01 12:18:38 local ifcico[5822]: remote  address: 2:5020/21@fidonet
Jan 01 12:18:38 local ifcico[5822]: remote  address: 2:5020/20
Jan 01 12:18:38 local ifcico[5822]: remote   system: Harbour Point BBS
Jan 01 12:18:38 local ifcico[5822]: TCP send "/tmp/i/A/outb/139c0014.out" as "6b37999f.pkt" (1500 bytes)
Jan 01 12:18:38 local ifcico[5822]: sent 1500 bytes in 1 seconds (1500 cps)
Jan 01 12:18:39 local ifcico[5822]: TCP receive "nodelist.zip" (70000 bytes)
Jan 01 12:18:39 local ifcico[5822]: received 70000 bytes in 1 seconds (70000 cps)
Jan 01 12:18:41 local ifcico[5822]: call to 2:5020/20 successful (rc=0)
Jan 01 12:18:41 local ifcico[5822]: 1 of 1 calls, maxrc=0)",
     kTcp | kOut, false, true, "2:5020/20", "2:5020/21 2:5020/20", "Harbour Point BBS", "", 0, 1500,
     70000, "01 Jan 2027 12:18:38", "01 Jan 2027 12:18:41"},
    {"an answer over TCP: the first address it gave; Hydra's end lines in either order",
     R"(Jan 01 12:18:42 local ifcico[6897]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra NoTcp Txy
Jan 01 12:18:42 local ifcico[6897]: incoming IFC/TCP connection from 127.0.0.1
Jan 01 12:18:42 local ifcico[6897]: start inbound EMSI session
Jan 01 12:18:42 local ifcico[6897]: remote  address: 2:5020/20@fidonet
Jan 01 12:18:42 local ifcico[6897]: remote  address: 2:5020/21@fidonet
Jan 01 12:18:42 local ifcico[6897]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra NoTcp Txy
Jan 01 12:18:42 local ifcico[6897]: Hydra send "/tmp/i/A/outb/139c0014.out" as "6b3799a0.pkt" (600 bytes) dated Jan 01 12:18:42
Jan 01 12:18:42 local ifcico[6897]: Hydra receive: real filename "6b3799a0.pkt", DOS filename "6b3799a0.pkt"
Jan 01 12:18:42 local ifcico[6897]: Hydra receive: "6b3799a0.pkt" (2222 bytes) dated Jan 01 12:18:42
Jan 01 12:18:42 local ifcico[6897]: received 2222 bytes in 1 seconds (2222 cps)
Jan 01 12:18:43 local ifcico[6897]: sent 600 bytes in 1 seconds (600 cps)
Jan 01 12:18:45 local ifcico[6897]: 1 of 1 calls, maxrc=0)",
     kTcp | kIn, false, true, "2:5020/20", "2:5020/20 2:5020/21", "", "", 0, 600, 2222,
     "01 Jan 2027 12:18:42", "01 Jan 2027 12:18:45"},
    {"our password refused: ifcico says successful, the session is aborted",
     R"(Jan 01 12:18:51 local ifcico[9544]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy
Jan 01 12:18:51 local ifcico[9544]: calling 2:5020/20 (Unknown, addr 127.0.0.1:42401)
Jan 01 12:18:51 local ifcico[9544]: established IFC/TCP connection with 127.0.0.1
Jan 01 12:18:51 local ifcico[9544]: remote password: BAD_PASSWORD
Jan 01 12:18:51 local ifcico[9544]: remote refused us: traffic held
Jan 01 12:18:53 local ifcico[9544]: call to 2:5020/20 successful (rc=0)
Jan 01 12:18:53 local ifcico[9544]: 1 of 1 calls, maxrc=0)",
     kTcp | kOut | kAborted, false, true, "2:5020/20", "", "", "", 0, 0, 0, "01 Jan 2027 12:18:51",
     "01 Jan 2027 12:18:53"},
    {"a remote's password refused: aborted too",
     R"(Jan 01 12:18:54 local ifcico[10712]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy
Jan 01 12:18:54 local ifcico[10712]: incoming IFC/TCP connection from 127.0.0.1
Jan 01 12:18:54 local ifcico[10712]: start inbound EMSI session
Jan 01 12:18:54 local ifcico[10712]: remote  address: 2:5020/20@fidonet
Jan 01 12:18:54 local ifcico[10712]: remote gave password "Kw4Zp9Xq2L", expected "Hm3Tq8Vd5R"
Jan 01 12:18:54 local ifcico[10712]: refusing remote: bad password presented
Jan 01 12:18:56 local ifcico[10712]: 1 of 1 calls, maxrc=0)",
     kTcp | kIn | kAborted, false, true, "2:5020/20", "2:5020/20", "", "", 0, 0, 0,
     "01 Jan 2027 12:18:54", "01 Jan 2027 12:18:56"},
    {"nothing listens: a failed call, the errno line no line of its own",
     R"(Jan 01 12:18:57 local ifcico[11349]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy
Jan 01 12:18:57 local ifcico[11349]: calling 2:5020/20 (Unknown, addr 127.0.0.1:54991)
Jan 01 12:18:57 local ifcico[11349]: cannot connect 127.0.0.1
	errno=111 : Connection refused
Jan 01 12:18:58 local ifcico[11349]: call to 2:5020/20 failed (rc=2)
Jan 01 12:18:58 local ifcico[11349]: 0 of 1 calls, maxrc=2)",
     kTcp | kOut | kAborted, true, true, "2:5020/20", "", "", "", 0, 0, 0, "01 Jan 2027 12:18:57",
     "01 Jan 2027 12:18:57"},
    {"a locked node: no options line, the address from the call's end",
     R"(Jan 01 12:13:38 local ifcico[5148]: system f20.n5020.z2 locked
Jan 01 12:13:38 local ifcico[5148]: call to 2:5020/20 failed (rc=4)
Jan 01 12:13:38 local ifcico[5148]: 0 of 1 calls, maxrc=4)",
     kTcp | kOut | kAborted, true, true, "2:5020/20", "", "", "", 0, 0, 0, "01 Jan 2027 12:13:38",
     "01 Jan 2027 12:13:38"},
    {"a call not allowed", R"(Jan 01 12:13:38 local ifcico[5157]: options: Call NoHold Txy
Jan 01 12:13:38 local ifcico[5157]: cannot call 2:5020/20@fidonet (Unknown, phone (null))
Jan 01 12:13:38 local ifcico[5157]: call to 2:5020/20@fidonet failed (rc=7)
Jan 01 12:13:38 local ifcico[5157]: 0 of 1 calls, maxrc=7)",
     kOut | kAborted, true, true, "2:5020/20", "", "", "", 0, 0, 0, "01 Jan 2027 12:13:38",
     "01 Jan 2027 12:13:38"},
    {"a busy modem line: a failed call on the line",
     R"(Jan 01 12:07:55 local ifcico[3700]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy
Jan 01 12:07:55 local ifcico[3700]: calling 2:5020/202@fidonet (Harbour Point BBS, phone 7-095-000-0202)
Jan 01 12:07:55 local ifcico.pts/0[3700]: chat got "OK", continue
Jan 01 12:07:56 local ifcico.pts/0[3700]: chat got "BUSY", aborting
Jan 01 12:07:56 local ifcico.pts/0[3700]: dial failed
Jan 01 12:07:57 local ifcico.pts/0[3700]: call to 2:5020/202@fidonet failed (rc=2)
Jan 01 12:07:57 local ifcico.pts/0[3700]: 0 of 1 calls, maxrc=2)",
     kOut | kAborted, true, true, "2:5020/202", "", "", "pts/0", 0, 0, 0, "01 Jan 2027 12:07:55",
     "01 Jan 2027 12:07:55"},
    {"a modem call: the line and the speed of the modem's CONNECT",
     R"(Jan 01 12:07:58 local ifcico[3918]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy
Jan 01 12:07:58 local ifcico[3918]: calling 2:5020/202@fidonet (Harbour Point BBS, phone 7-095-000-0202)
Jan 01 12:07:59 local ifcico.pts/0[3918]: chat got "CONNECT", continue
Jan 01 12:07:59 local ifcico.pts/0[3918]: Intro: " 33600/ARQ/V34/LAPM/V42BIS"
Jan 01 12:07:59 local ifcico.pts/0[3918]: start outbound EMSI session
Jan 01 12:08:00 local ifcico.pts/0[3918]: remote  address: 2:5020/202@fidonet
Jan 01 12:08:04 local ifcico.pts/0[3918]: Hydra send "/tmp/a/outb/139c00ca.out" as "6b37970c.pkt" (1800 bytes) dated Jan 01 12:08:04
Jan 01 12:08:06 local ifcico.pts/0[3918]: sent 1800 bytes in 2 seconds (900 cps)
Jan 01 12:08:16 local ifcico.pts/0[3918]: call to 2:5020/202@fidonet successful (rc=0)
Jan 01 12:08:16 local ifcico.pts/0[3918]: 1 of 1 calls, maxrc=0)",
     kOut, false, true, "2:5020/202", "2:5020/202", "", "pts/0", 33600, 1800, 0,
     "01 Jan 2027 12:07:58", "01 Jan 2027 12:08:16"},
    {"an answer on a line: the tty's name, no speed; a file that broke",
     R"(Jan 01 12:08:18 local ifcico.1[12401]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus NoHydra Tcp Txy
Jan 01 12:08:18 local ifcico.1[12401]: start inbound EMSI session
Jan 01 12:08:18 local ifcico.1[12401]: remote  address: 2:5020/101@fidonet
Jan 01 12:08:18 local ifcico.1[12401]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus NoHydra Tcp Txy
Jan 01 12:08:21 local ifcico.1[12401]: zmodem receive: "pictures.zip" 60000 bytes dated Jan 01 12:07:36 mode 100644
Jan 01 12:08:29 local ifcico.1[12401]: got SIGHUP
Jan 01 12:08:29 local ifcico.1[12401]: dropped after 27648 bytes in 8 seconds (3456 cps)
Jan 01 12:08:29 local ifcico.1[12401]: zmodem receive rc=-1
Jan 01 12:08:31 local ifcico.1[12401]: 0 of 1 calls, maxrc=1)",
     kIn | kAborted, false, true, "2:5020/101", "2:5020/101", "", "1", 0, 0, 27648,
     "01 Jan 2027 12:08:18", "01 Jan 2027 12:08:31"},
    {"a caller killed: no end line, ended where its lines stop",
     R"(Jan 01 12:19:02 local ifcico[13068]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus NoHydra NoTcp Txy
Jan 01 12:19:02 local ifcico[13068]: calling 2:5020/10 (Unknown, addr 127.0.0.1:44217)
Jan 01 12:19:02 local ifcico[13068]: established IFC/TCP connection with 127.0.0.1
Jan 01 12:19:02 local ifcico[13068]: zmodem send "/tmp/i/B/outb/139c000a.out" as "6b3799a3.pkt" (900 bytes)
Jan 01 12:19:02 local ifcico[13068]: sent 900 bytes in 1 seconds (900 cps)
Jan 01 12:19:03 local ifcico[13068]: zmodem send "/tmp/i/files/big.bin" as "big.bin" (80000000 bytes))",
     kTcp | kOut | kAborted, false, false, "2:5020/10", "", "", "", 0, 900, 0,
     "01 Jan 2027 12:19:02", "01 Jan 2027 12:19:03"},
    {"a lock found stale before the options line: the session begins there",
     R"(Jan 01 12:18:58 local ifcico[11547]: found stale bsy file for 2:5020/20, unlink
Jan 01 12:18:59 local ifcico[11547]: options: Call NoHold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy
Jan 01 12:18:59 local ifcico[11547]: calling 2:5020/20 (Unknown, addr 127.0.0.1:42401)
Jan 01 12:18:59 local ifcico[11547]: established IFC/TCP connection with 127.0.0.1
Jan 01 12:19:01 local ifcico[11547]: call to 2:5020/20 successful (rc=0)
Jan 01 12:19:01 local ifcico[11547]: 1 of 1 calls, maxrc=0)",
     kTcp | kOut, false, true, "2:5020/20", "", "", "", 0, 0, 0, "01 Jan 2027 12:18:58",
     "01 Jan 2027 12:19:01"},
    {"an answer that never got a handshake: aborted, the caller's IP",
     R"(Jan 01 09:00:00 local ifcico[40]: options: Call NoHold Txy
Jan 01 09:00:00 local ifcico[40]: incoming TELNET/TCP connection from 192.0.2.9
Jan 01 09:01:00 local ifcico[40]: too many tries to get anything from the caller
Jan 01 09:01:00 local ifcico[40]: 0 of 1 calls, maxrc=20)",
     kTcp | kIn | kAborted, false, true, "192.0.2.9", "", "", "", 0, 0, 0, "01 Jan 2027 09:00:00",
     "01 Jan 2027 09:01:00"},
};

TEST(IfcicoReader, EachKindOfSession) {
  for (const Case& c : kCases) {
    Result r = read(c.log);
    // Fatal, because the checks below index the first session.
    ASSERT_EQ(r.sessions.size(), 1u) << c.what;
    const SessionRecord& s = r.sessions[0];
    EXPECT_EQ(s.flags, c.flags) << c.what;
    EXPECT_EQ(s.failed_call, c.failed_call) << c.what;
    EXPECT_EQ(s.has_done, c.has_done) << c.what;
    EXPECT_EQ(s.address, c.address) << c.what;
    EXPECT_EQ(s.ftn_address, s.address.find(':') != std::string::npos) << c.what;
    EXPECT_EQ(s.akas, c.akas) << c.what;
    EXPECT_EQ(s.station, c.station) << c.what;
    EXPECT_EQ(s.line, c.line) << c.what;
    EXPECT_EQ(s.line_speed, c.speed) << c.what;
    EXPECT_EQ(s.sent, c.sent) << c.what;
    EXPECT_EQ(s.received, c.received) << c.what;
    EXPECT_EQ(ftn::stamp_text(s.start), c.start) << c.what;
    EXPECT_EQ(ftn::stamp_text(s.end), c.end) << c.what;
    // Holds for the rows logged as "ifcico.pts/0" or "ifcico.1" too: the part after the dot goes
    // to the line and must not stay in the program.
    EXPECT_EQ(s.program, "ifcico") << c.what;
    // The rows also carry lines that add nothing to the session, such as the modem's chat and the
    // indented errno line. The latter has no prefix, so parse_ifcico_line refuses it, yet the
    // reader must not count it as not understood.
    EXPECT_EQ(r.not_understood, 0) << c.what;
  }
}

// A caller whose password we refused claimed its address and no more; a
// call of ours that the remote refused is still the node we called. Both
// are aborted. Real logs of the wrong-password call, from both sides.
TEST(IfcicoReader, OnlyACallerWeRefusedIsRefused) {
  struct Case {
    const char* log;
    uint32_t flags;
    bool refused;
  } cases[] = {{"ifcico-refused-b.log", kTcp | kIn | kAborted, true},
               {"ifcico-refused-a.log", kTcp | kOut | kAborted, false}};
  for (const Case& c : cases) {
    Result r = read_file(kLogs + "/" + c.log);
    ASSERT_FALSE(r.sessions.empty()) << c.log;
    const SessionRecord& s = r.sessions[0];
    EXPECT_EQ(s.flags, c.flags) << c.log;
    EXPECT_EQ(s.refused, c.refused) << c.log;
    EXPECT_TRUE(s.ftn_address) << c.log;
    // Starts at 1: the wrong-password call is the first session of each log, and the refusal must
    // not carry over to the sessions after it.
    for (size_t i = 1; i < r.sessions.size(); ++i) EXPECT_FALSE(r.sessions[i].refused) << c.log;
  }
  // Another refusal of ours (were ifcico to give one) aborts the session,
  // but leaves the caller its link.
  Result other = read(R"(Jan 01 12:18:54 local ifcico[7]: options: Call NoHold Txy
Jan 01 12:18:54 local ifcico[7]: incoming IFC/TCP connection from 127.0.0.1
Jan 01 12:18:54 local ifcico[7]: start inbound EMSI session
Jan 01 12:18:54 local ifcico[7]: remote  address: 2:5020/20@fidonet
Jan 01 12:18:54 local ifcico[7]: refusing remote: something else
Jan 01 12:18:56 local ifcico[7]: 1 of 1 calls, maxrc=0)");
  ASSERT_EQ(other.sessions.size(), 1u);
  // The end line reports 1 of 1 calls and maxrc=0, so the aborted flag can come only from the
  // "refusing remote" line. Its reason is what separates this session from a refused caller: "bad
  // password presented" would have set refused as well.
  EXPECT_EQ(other.sessions[0].flags, kTcp | kIn | kAborted);
  EXPECT_FALSE(other.sessions[0].refused);
}

// A file that broke counts its bytes in the session, but is no file
// received: only the whole ones are in the files by class.
TEST(IfcicoReader, AFileThatBrokeIsNoFileReceived) {
  Result r = read(R"(Jan 01 12:08:18 local ifcico[9]: options: Call NoHold Txy
Jan 01 12:08:18 local ifcico[9]: incoming IFC/TCP connection from 127.0.0.1
Jan 01 12:08:18 local ifcico[9]: remote  address: 2:5020/101@fidonet
Jan 01 12:08:19 local ifcico[9]: zmodem receive: "0000beef.mo1" 500 bytes dated Jan 01 12:07:36 mode 100644
Jan 01 12:08:20 local ifcico[9]: received 500 bytes in 1 seconds (500 cps)
Jan 01 12:08:21 local ifcico[9]: zmodem receive: "pictures.zip" 60000 bytes dated Jan 01 12:07:36 mode 100644
Jan 01 12:08:29 local ifcico[9]: dropped after 27648 bytes in 8 seconds (3456 cps)
Jan 01 12:08:30 local ifcico[9]: zmodem receive: "notes.txt" 300 bytes dated Jan 01 12:07:36 mode 100644
Jan 01 12:08:30 local ifcico[9]: received 300 bytes in 1 seconds (300 cps)
Jan 01 12:08:31 local ifcico[9]: 0 of 1 calls, maxrc=1)");
  ASSERT_EQ(r.sessions.size(), 1u);
  const SessionRecord& s = r.sessions[0];
  // The sum is 28448. The 60000 bytes announced for pictures.zip appear nowhere; only the 27648
  // that came before the drop are added.
  EXPECT_EQ(s.received, 500 + 27648 + 300);
  EXPECT_TRUE(s.flags & DODOVE_SESSION_ABORTED);
  EXPECT_EQ(s.files.bytes[kEchomail][kReceived], 500);
  EXPECT_EQ(s.files.count[kEchomail][kReceived], 1);
  // notes.txt comes after the broken file, so its 300 bytes and count of 1 also show that the
  // unfinished pictures.zip was forgotten and took neither the name nor the bytes of the next
  // file. The total by class is then 500 + 300 = 800, which is 27648 less than the session
  // received.
  EXPECT_EQ(s.files.bytes[kFile][kReceived], 300);
  EXPECT_EQ(s.files.count[kFile][kReceived], 1);
  EXPECT_EQ(s.files.total(kReceived), 800);
}

TEST(IfcicoReader, StationSysopAndMailerFromEachHandshake) {
  struct Text {
    const char* what;
    const char* lines;
    const char *station, *sysop, *mailer;
  };
  // The mailer is the name before any bracket, then a slash and the version up to the next slash,
  // so the build date falls away. "T-Mail 2608" lacks the word "version" and gives the name alone.
  // A control byte becomes one question mark, and a second system name does not replace the first.
  const Text texts[] = {
      {"EMSI: the mailer's name and version, the first of each",
       R"(Jan 01 12:18:38 local ifcico[1]: remote     uses: ifcico [FE] version 2.14-tx8.10/Thu Mar 23 09:30:41 2023
Jan 01 12:18:38 local ifcico[1]: remote   system: Harbour Point BBS
Jan 01 12:18:38 local ifcico[1]: remote operator: Ivan Petrov
Jan 01 12:18:38 local ifcico[1]: remote   system: Second Name)",
       "Harbour Point BBS", "Ivan Petrov", "ifcico/2.14-tx8.10"},
      {"EMSI without a version, control bytes in the texts",
       "Jan 01 12:18:38 local ifcico[1]: remote     uses: T-Mail 2608\n"
       "Jan 01 12:18:38 local ifcico[1]: remote   system: Bell\x07Node\n",
       "Bell?Node", "", "T-Mail"},
      {"FTS-0001 tells the answer only the mailer",
       "Jan 01 12:18:38 local ifcico[1]: Remote uses ifcico [FE] version 2.14\n", "", "",
       "ifcico/2.14"},
  };
  for (const Text& t : texts) {
    // Wraps the row's lines in what one answered session needs: a start, a handshake and an end
    // line. The newline added after them closes a row that has none; a row that already ends in
    // one leaves an empty line in the log, which is harmless here because the lines not understood
    // are not checked.
    std::string log =
        "Jan 01 12:18:37 local ifcico[1]: options: Call\n"
        "Jan 01 12:18:37 local ifcico[1]: start inbound EMSI session\n" +
        std::string(t.lines) + "\nJan 01 12:18:40 local ifcico[1]: 1 of 1 calls, maxrc=0\n";
    Result r = read(log);
    ASSERT_EQ(r.sessions.size(), 1u) << t.what;
    EXPECT_EQ(r.sessions[0].station, t.station) << t.what;
    EXPECT_EQ(r.sessions[0].sysop, t.sysop) << t.what;
    EXPECT_EQ(r.sessions[0].mailer, t.mailer) << t.what;
  }
}

// A line's name and a caller's IP come from ifcico's own text, which a
// damaged log may fill with anything: they too must fit a data-file line.
TEST(IfcicoReader, TheLinesNameAndTheCallersIpAreCleanedToo) {
  Result r = read(
      "Jan 01 10:00:00 local ifcico.tty\x01S1[5]: options: Call\n"
      "Jan 01 10:00:00 local ifcico.tty\x01S1[5]: incoming IFC/TCP connection from "
      "192.0.2.1\x1b[2J\n"
      "Jan 01 10:00:02 local ifcico.tty\x01S1[5]: 0 of 1 calls, maxrc=20\n");
  ASSERT_EQ(r.sessions.size(), 1u);
  // Each control byte becomes one question mark and the text after it stays, so the escape
  // sequence in the address below is left as the plain characters "?[2J".
  EXPECT_EQ(r.sessions[0].line, "tty?S1");
  EXPECT_EQ(r.sessions[0].address, "192.0.2.1?[2J");
}

TEST(IfcicoReader, ProcessesOfAPidInTurnAndInterleavedPidsInStartOrder) {
  // pid 2 starts first and ends last; pid 3 makes two calls, one after
  // the other; pid 4 has nothing to call and is no session.
  Result r = read(R"(Jan 01 10:00:00 local ifcico[2]: options: Call
Jan 01 10:00:01 local ifcico[3]: options: Call
Jan 01 10:00:01 local ifcico[2]: incoming IFC/TCP connection from 192.0.2.1
Jan 01 10:00:02 local ifcico[3]: calling 2:1/1 (A, addr 192.0.2.2:60179)
Jan 01 10:00:02 local ifcico[4]: options: Call
Jan 01 10:00:02 local ifcico[3]: established IFC/TCP connection with 192.0.2.2
Jan 01 10:00:03 local ifcico[3]: call to 2:1/1 successful (rc=0)
Jan 01 10:00:03 local ifcico[4]: 0 of 0 calls, maxrc=0
Jan 01 10:00:04 local ifcico[3]: calling 2:1/2 (B, addr 192.0.2.3:60179)
Jan 01 10:00:05 local ifcico[3]: cannot connect 192.0.2.3
Jan 01 10:00:05 local ifcico[3]: call to 2:1/2 failed (rc=2)
Jan 01 10:00:06 local ifcico[3]: 1 of 2 calls, maxrc=2
Jan 01 10:00:07 local ifcico[2]: start inbound EMSI session
Jan 01 10:00:07 local ifcico[2]: remote  address: 2:1/9@fidonet
Jan 01 10:00:09 local ifcico[2]: 1 of 1 calls, maxrc=0
Jan 01 10:00:10 local ifcico[2]: options: Call
Jan 01 10:00:10 local ifcico[2]: incoming IFC/TCP connection from 192.0.2.4
Jan 01 10:00:11 local ifcico[2]: 0 of 1 calls, maxrc=20)");
  ASSERT_EQ(r.sessions.size(), 4u);
  // Address, start and end, in order of start. Pid 2's first session ends last of the first three
  // and still comes first, so those of pid 3 have to wait for it. The options line belongs to pid
  // 3's first call, and its second starts at its own "calling" line. Pid 2's later options line
  // opens a new session, because the "calls, maxrc" line had closed the one before.
  const char* want[][3] = {{"2:1/9", "10:00:00", "10:00:09"},
                           {"2:1/1", "10:00:01", "10:00:03"},
                           {"2:1/2", "10:00:04", "10:00:04"},
                           {"192.0.2.4", "10:00:10", "10:00:11"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.sessions[i].address, want[i][0]) << i;
    // The stamp is "DD Mon YYYY HH:MM:SS": the date takes 11 characters and the blank one more, so
    // the time begins at 12.
    EXPECT_EQ(ftn::stamp_text(r.sessions[i].start).substr(12), want[i][1]) << i;
    EXPECT_EQ(ftn::stamp_text(r.sessions[i].end).substr(12), want[i][2]) << i;
  }
  EXPECT_FALSE(r.sessions[1].failed_call);
  EXPECT_TRUE(r.sessions[2].failed_call);
  EXPECT_EQ(r.sessions[3].flags & kAborted, kAborted);
}

TEST(IfcicoReader, CountsTheLinesOfSessionsThatBeganEarlierAndWhatItCannotRead) {
  Result r = read(R"(Jan 01 10:00:00 local ifcico[7]: received 800 bytes in 1 seconds (800 cps)
Jan 01 10:00:01 local ifcico[7]: call to 2:1/1 successful (rc=0)
Jan 01 10:00:02 local ifcico[7]: 1 of 1 calls, maxrc=0
Jan 01 10:00:03 local ifindex[8]: rc=0
something else entirely
Jan 01 10:00:04 local ifcico[9]: options: Call
Jan 01 10:00:04 local ifcico[9]: incoming IFC/TCP connection from 192.0.2.1
Jan 01 10:00:05 local ifcico[9]: sent many bytes in 1 seconds
Jan 01 10:00:05 local ifcico[9]: remote  address: not-an-address
Jan 01 10:00:06 local ifcico[9]: 1 of 1 calls, maxrc=0)");
  // The lines of pid 7: nothing before them starts a session for that pid, so they belong to one
  // that began before this log.
  EXPECT_EQ(r.earlier, 3);
  // The line without a prefix, and the two of pid 9 whose byte count or address cannot be read.
  // The ifindex line has a good prefix but comes from another program, and is not among them.
  EXPECT_EQ(r.not_understood, 3);
  ASSERT_EQ(r.sessions.size(), 1u);
  // A count that cannot be read adds nothing, and the session around it is still written.
  EXPECT_EQ(r.sessions[0].sent, 0);
}

TEST(IfcicoReader, KeepsTheDomainWhenAsked) {
  // There is no options line and no closing "calls, maxrc" line here: the "calling" line is enough
  // to begin a session, and the call's own result to end it. Should none come out, at(0) below
  // throws and fails the test instead of reading past the end.
  const char* log =
      R"(Jan 01 10:00:00 local ifcico[1]: calling 2:5020/20@fidonet (X, addr 192.0.2.1:1)
Jan 01 10:00:00 local ifcico[1]: established IFC/TCP connection with 192.0.2.1
Jan 01 10:00:00 local ifcico[1]: remote  address: 2:5020/20@fidonet
Jan 01 10:00:01 local ifcico[1]: call to 2:5020/20@fidonet successful (rc=0))";
  EXPECT_EQ(read(log, true).sessions.at(0).address, "2:5020/20@fidonet");
  EXPECT_EQ(read(log, true).sessions.at(0).akas, "2:5020/20@fidonet");
  EXPECT_EQ(read(log, false).sessions.at(0).address, "2:5020/20");
}

// Texts of any length are kept at a data-file field's 255 bytes, so that
// the sessions held stay small; a file's class comes from its whole name.
TEST(IfcicoReader, LongTextsAreCutAndALongNameClassedByItsEnd) {
  // Both are far longer than the 255 bytes kept. "2:1/1@" takes 6 of them, so 249 of the domain's
  // letters remain. The name's ".su0" comes after 3000 other characters, so a name cut before it
  // was classed would no longer count as echomail.
  const std::string domain(2000, 'd'), name = std::string(3000, 'n') + ".su0";
  const std::string log = "Jan 01 10:00:00 local ifcico[1]: calling 2:1/1@" + domain +
                          " (X, addr 192.0.2.1:1)\n"
                          "Jan 01 10:00:00 local ifcico[1]: established IFC/TCP connection with "
                          "192.0.2.1\n"
                          "Jan 01 10:00:00 local ifcico[1]: remote  address: 2:1/1@" +
                          domain +
                          "\n"
                          "Jan 01 10:00:01 local ifcico[1]: TCP send \"/out/x\" as \"" +
                          name +
                          "\" (100 bytes)\n"
                          "Jan 01 10:00:01 local ifcico[1]: sent 100 bytes in 1 seconds (100 cps)\n"
                          "Jan 01 10:00:02 local ifcico[1]: call to 2:1/1 successful (rc=0)\n";
  Result r = read(log, true);
  ASSERT_EQ(r.sessions.size(), 1u);
  const SessionRecord& s = r.sessions[0];
  EXPECT_EQ(s.address, ("2:1/1@" + domain).substr(0, 255));
  EXPECT_LE(s.akas.size(), 255u);
  EXPECT_EQ(s.files.bytes[kEchomail][kSent], 100);
  EXPECT_EQ(s.files.count[kEchomail][kSent], 1);
}

// A process whose end was lost holds back every later session until, past
// the most held, it is taken as lost; so are the oldest of processes that
// all stay open. Either way every session comes out, in start order.
TEST(IfcicoReader, PastTheMostHeldTheOldestOpenIsLost) {
  // The second counts from 10:00:00 and is split into minute and second, so 75 gives 10:01:15; it
  // must stay below 3600, or the minute leaves its range. snprintf cuts what does not fit, and
  // would then drop the newline and join two lines, so a longer text needs a larger buffer.
  auto line = [](int pid, int second, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "Jan 01 10:%02d:%02d local ifcico[%d]: %s\n", second / 60,
                  second % 60, pid, what);
    return std::string(text);
  };
  // Leaves the session open on purpose: it has a start and a connection but no end line. The
  // lambda below supplies that end for the same pid, so the shared check can choose which
  // processes finish and which stay open.
  auto answer = [&line](int pid, int second) {
    return line(pid, second, "options: Call") +
           line(pid, second, "incoming IFC/TCP connection from 192.0.2.1");
  };
  auto ended = [&line](int pid, int second) { return line(pid, second, "1 of 1 calls, maxrc=0"); };
  expect_past_the_most_held<IfcicoReader>(answer, ended, 2027);
}

// What ifcico really wrote: the files by class sum to each session's bytes
// (but for the part of a file that broke, which only the bytes count), and
// no byte of a password line reaches a session's texts.
TEST(IfcicoReader, RealLogsFilesByClassAndNoPassword) {
  // The search proves something only while the logs' password lines hold these very strings. A log
  // added with other passwords needs them listed here, or the check passes without testing
  // anything.
  const char* secrets[] = {"Kw4Zp9Xq2L", "Hm3Tq8Vd5R", "Zr4kWv8Ny3", "Qx7gLm2Tw9"};
  for (const char* name : {"ifcico-lakeside.log", "ifcico-harbour.log", "ifcico-line-answer.log",
                           "mixed-node/iflog"}) {
    Result r = read_file(kLogs + "/" + name);
    EXPECT_GT(r.sessions.size(), 1u) << name;
    EXPECT_EQ(r.not_understood, 0) << name;
    EXPECT_EQ(r.earlier, 0) << name;
    for (const SessionRecord& s : r.sessions) {
      int64_t files = 0;
      // Adds both directions over every class, to be compared below with whether any bytes moved
      // at all.
      for (const auto& c : s.files.count) files += c[kReceived] + c[kSent];
      // Only an aborted session may have received more than its files add up to, by the part of a
      // file that broke. The sent bytes must match exactly in either case.
      if (s.flags & DODOVE_SESSION_ABORTED)
        EXPECT_LE(s.files.total(kReceived), s.received) << name << " " << s.address;
      else
        EXPECT_EQ(s.files.total(kReceived), s.received) << name << " " << s.address;
      EXPECT_EQ(s.files.total(kSent), s.sent) << name << " " << s.address;
      // Bytes without a single file would mean that a transfer's end line was not matched to the
      // line naming its file. Aborted sessions are left out, since a broken file may be all they
      // moved.
      if (s.sent + s.received > 0 && !(s.flags & DODOVE_SESSION_ABORTED)) {
        EXPECT_GT(files, 0) << name;
      }
      // The session's texts are listed by hand, so a text field added to SessionRecord has to be
      // added here to be searched.
      for (const std::string* t : {&s.address, &s.akas, &s.station, &s.sysop, &s.mailer, &s.line})
        for (const char* secret : secrets)
          EXPECT_EQ(t->find(secret), std::string::npos) << name << ": " << *t;
    }
  }
}

}  // namespace
}  // namespace ingest
