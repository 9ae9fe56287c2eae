/*
 * Holds one fixed mailer day in memory, as the input from which the demo's data files are made.
 * The twelve sessions are in order of their start times and mix directions, dial-up and TCP/IP, so
 * that the reports have varied rows to show. Several stations come back later in the day under the
 * same address, which gives them more than one session.
 */
#include "demo_data.h"

#include "dodove.h"

namespace cli {

namespace {

// Short names that keep the table below readable; a session's flags are these bits joined with |.
constexpr uint32_t kAborted = DODOVE_SESSION_ABORTED, kIncoming = DODOVE_SESSION_INCOMING,
                   kBbs = DODOVE_SESSION_BBS, kOutgoing = DODOVE_SESSION_OUTGOING,
                   kRestricted = DODOVE_SESSION_RESTRICTED, kTcpIp = DODOVE_SESSION_TCPIP;

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid and later calls return the same list.
const std::vector<SessionData>& demo_sessions() {
  static const std::vector<SessionData> sessions = {
      {kOutgoing, 1, "2:5020/52", "2:5020/52 2:5020/0", "Moscow Hub", "Pavel Orlov",
       "binkd/1.1a-112/Linux", "33600", 184320, 40960, 1720, "24 Dec 2026 00:05:12",
       "24 Dec 2026 00:07:01"},
      {kIncoming, 1, "2:5020/1042", "2:5020/1042 2:5020/1042.1", "Nightfall BBS", "Alex Grey",
       "T-Mail 2608", "28800", 2048, 152331, 1450, "24 Dec 2026 01:14:40", "24 Dec 2026 01:16:35"},
      {kIncoming | kTcpIp, 3, "2:463/68", "2:463/68 2:463/0", "Lighthouse", "Olga Mints",
       "binkd/1.0.4/Win32", "0", 1048576, 524288, 98304, "24 Dec 2026 02:30:00",
       "24 Dec 2026 02:30:17"},
      {kOutgoing | kAborted, 2, "1:229/426", "1:229/426", "Northern Lights", "Jim Barrow",
       "BinkleyTerm-XE/2.60", "14400", 1024, 0, 212, "24 Dec 2026 03:10:05",
       "24 Dec 2026 03:12:44"},
      {kIncoming | kBbs, 2, "", "", "Guest", "Guest User", "ANSI terminal", "2400", 4096, 512, 0,
       "24 Dec 2026 07:45:00", "24 Dec 2026 08:20:30"},
      {kOutgoing | kTcpIp, 3, "2:5020/2140", "2:5020/2140 2:5020/2141", "Blue Harbour",
       "Nina Sorokina", "binkd/1.1a-112/Linux", "0", 3145728, 65536, 87381, "24 Dec 2026 09:00:00",
       "24 Dec 2026 09:00:38"},
      {kIncoming | kRestricted, 1, "2:50/13", "2:50/13", "Quiet Node", "Ivan Petrov", "Argus 3.210",
       "9600", 0, 1800, 120, "24 Dec 2026 11:58:10", "24 Dec 2026 12:01:05"},
      {kOutgoing, 2, "2:5020/52", "2:5020/52 2:5020/0", "Moscow Hub", "Pavel Orlov",
       "binkd/1.1a-112/Linux", "31200", 266240, 20480, 1650, "24 Dec 2026 13:30:00",
       "24 Dec 2026 13:33:02"},
      {kIncoming | kTcpIp, 3, "2:5030/1997", "2:5030/1997", "Raven's Nest", "Maria Lind",
       "Qico 0.57.1", "0", 40960, 2097152, 65536, "24 Dec 2026 15:20:00", "24 Dec 2026 15:20:33"},
      {kOutgoing | kAborted | kTcpIp, 3, "2:463/68", "2:463/68 2:463/0", "Lighthouse", "Olga Mints",
       "binkd/1.0.4/Win32", "0", 0, 0, 0, "24 Dec 2026 18:40:00", "24 Dec 2026 18:40:05"},
      {kIncoming, 1, "2:5020/1042", "2:5020/1042 2:5020/1042.1", "Nightfall BBS", "Alex Grey",
       "T-Mail 2608", "26400", 10240, 81920, 1380, "24 Dec 2026 21:05:30", "24 Dec 2026 21:06:40"},
      {kOutgoing, 1, "1:229/426", "1:229/426", "Northern Lights", "Jim Barrow",
       "BinkleyTerm-XE/2.60", "33600", 51200, 409600, 1690, "24 Dec 2026 23:50:00",
       "25 Dec 2026 00:10:00"},
  };
  return sessions;
}

}  // namespace cli
