/*
 * Holds a fixed table of mailer sessions and turns it into the data files of a demo folder. The
 * session files take the table as it stands; the link and transfer records are summed from it per
 * remote address, on each call, and the line descriptions are constants written to match its day.
 * Both summaries walk the sessions in table order, so that order decides the order of the links
 * and which session counts as a link's last. The functions share nothing but the table, which is
 * never changed.
 */
#include "demo_data.h"

#include <cstdio>
#include <string>

#include "dodove.h"

namespace datafiles {

// The table is a function-local static, built on the first call, so the returned reference stays
// valid until the process exits.
const std::vector<SessionData>& demo_sessions() {
  // Each row fills SessionData by position, in the order its members are declared. Several
  // neighbouring members are strings, so swapping two of them there would still compile and put
  // the values in the wrong fields.
  static const std::vector<SessionData> sessions = {
      {DODOVE_SESSION_OUTGOING, 1, "2:5020/52", "2:5020/52 2:5020/0", "Moscow Hub", "Pavel Orlov",
       "binkd/1.1a-112/Linux", "33600", 184320, 40960, 1720, "24 Dec 2026 00:05:12",
       "24 Dec 2026 00:07:01"},
      {DODOVE_SESSION_INCOMING, 1, "2:5020/1042", "2:5020/1042 2:5020/1042.1", "Nightfall BBS",
       "Alex Grey", "T-Mail 2608", "28800", 2048, 152331, 1450, "24 Dec 2026 01:14:40",
       "24 Dec 2026 01:16:35"},
      {DODOVE_SESSION_INCOMING | DODOVE_SESSION_TCPIP, 3, "2:463/68", "2:463/68 2:463/0",
       "Lighthouse", "Olga Mints", "binkd/1.0.4/Win32", "0", 1048576, 524288, 98304,
       "24 Dec 2026 02:30:00", "24 Dec 2026 02:30:17"},
      {DODOVE_SESSION_OUTGOING | DODOVE_SESSION_ABORTED, 2, "1:229/426", "1:229/426",
       "Northern Lights", "Jim Barrow", "BinkleyTerm-XE/2.60", "14400", 1024, 0, 212,
       "24 Dec 2026 03:10:05", "24 Dec 2026 03:12:44"},
      {DODOVE_SESSION_INCOMING | DODOVE_SESSION_BBS, 2, "", "", "Guest", "Guest User",
       "ANSI terminal", "2400", 4096, 512, 0, "24 Dec 2026 07:45:00", "24 Dec 2026 08:20:30"},
      {DODOVE_SESSION_OUTGOING | DODOVE_SESSION_TCPIP, 3, "2:5020/2140", "2:5020/2140 2:5020/2141",
       "Blue Harbour", "Nina Sorokina", "binkd/1.1a-112/Linux", "0", 3145728, 65536, 87381,
       "24 Dec 2026 09:00:00", "24 Dec 2026 09:00:38"},
      {DODOVE_SESSION_INCOMING | DODOVE_SESSION_RESTRICTED, 1, "2:50/13", "2:50/13", "Quiet Node",
       "Ivan Petrov", "Argus 3.210", "9600", 0, 1800, 120, "24 Dec 2026 11:58:10",
       "24 Dec 2026 12:01:05"},
      {DODOVE_SESSION_OUTGOING, 2, "2:5020/52", "2:5020/52 2:5020/0", "Moscow Hub", "Pavel Orlov",
       "binkd/1.1a-112/Linux", "31200", 266240, 20480, 1650, "24 Dec 2026 13:30:00",
       "24 Dec 2026 13:33:02"},
      {DODOVE_SESSION_INCOMING | DODOVE_SESSION_TCPIP, 3, "2:5030/1997", "2:5030/1997",
       "Raven's Nest", "Maria Lind", "Qico 0.57.1", "0", 40960, 2097152, 65536,
       "24 Dec 2026 15:20:00", "24 Dec 2026 15:20:33"},
      {DODOVE_SESSION_OUTGOING | DODOVE_SESSION_ABORTED | DODOVE_SESSION_TCPIP, 3, "2:463/68",
       "2:463/68 2:463/0", "Lighthouse", "Olga Mints", "binkd/1.0.4/Win32", "0", 0, 0, 0,
       "24 Dec 2026 18:40:00", "24 Dec 2026 18:40:05"},
      {DODOVE_SESSION_INCOMING, 1, "2:5020/1042", "2:5020/1042 2:5020/1042.1", "Nightfall BBS",
       "Alex Grey", "T-Mail 2608", "26400", 10240, 81920, 1380, "24 Dec 2026 21:05:30",
       "24 Dec 2026 21:06:40"},
      {DODOVE_SESSION_OUTGOING, 1, "1:229/426", "1:229/426", "Northern Lights", "Jim Barrow",
       "BinkleyTerm-XE/2.60", "33600", 51200, 409600, 1690, "24 Dec 2026 23:50:00",
       "25 Dec 2026 00:10:00"},
  };
  return sessions;
}

namespace {

// Seconds since midnight of a "DD Mon YYYY HH:MM:SS" time stamp.
int clock_seconds(const std::string& stamp) {
  int h = 0, m = 0, s = 0;
  // The clock starts at offset 12, after "24 Dec 2026 ", and a full stamp has 20 characters. A
  // shorter one counts as midnight.
  if (stamp.size() >= 20) std::sscanf(stamp.c_str() + 12, "%d:%d:%d", &h, &m, &s);
  return h * 3600 + m * 60 + s;
}

// One record per remote address, in the order the addresses first call:
// the sums of bytes and of time on line, the session count, and the last
// mailer, sysop, station and AKAs seen. BBS calls have no address and are
// not links.
std::vector<LinkData> links_of(const std::vector<SessionData>& sessions) {
  std::vector<LinkData> links;
  // Runs parallel to links, index for index: LinkData keeps the time only as text, which cannot be
  // added to.
  std::vector<int> seconds;
  for (const SessionData& s : sessions) {
    if (s.flags & DODOVE_SESSION_BBS) continue;
    size_t i = 0;
    while (i < links.size() && links[i].address != s.address) ++i;
    if (i == links.size()) {
      links.emplace_back();
      links.back().address = s.address;
      seconds.push_back(0);
    }
    LinkData& l = links[i];
    // Flags gather over the sessions, so one aborted call marks the link for good: 2:463/68 ends
    // up incoming, outgoing, TCP/IP and aborted.
    l.flags |= s.flags;
    copy_remote(s, l);
    // Not among the fields copy_remote copies. Like cps below, it keeps the last session's value,
    // not a mean.
    l.dce = s.dce;
    l.sent += s.sent;
    l.received += s.received;
    l.cps = s.cps;
    l.last_end = s.end;
    ++l.sessions;
    int on_line = clock_seconds(s.end) - clock_seconds(s.start);
    // Only the clocks are compared, which holds for sessions shorter than a day: 23:50:00 to
    // 00:10:00 gives 600 - 85800 = -85200, and a day more makes 1200 seconds.
    if (on_line < 0) on_line += 24 * 3600;  // across midnight
    seconds[i] += on_line;
    // Rewritten after each session from the running sum: 2:5020/52 has 109 and then 182 seconds,
    // 291 in all, or 04:51.
    l.online = online_text(seconds[i]);
  }
  return links;
}

// The demo's lines over the day of its sessions, Thursday 24 Dec 2026.
std::vector<LineData> demo_lines() {
  // In SYSTEMTIME order the weekday comes before the day of the month: 4 is Thursday, counted from
  // Sunday as 0.
  const Stamp day_start{2026, 12, 4, 24, 0, 0, 0, 0};
  const Stamp day_end{2026, 12, 4, 24, 23, 59, 59, 999};
  const Stamp evening{2026, 12, 4, 24, 22, 0, 0, 0};
  const Stamp morning{2026, 12, 4, 24, 7, 0, 0, 0};
  return {
      {"Modem line 1 (V.34, 33600)", false, day_start, day_end, 1},
      {"Modem line 2 (V.32bis, 14400)", false, morning, evening, 2},
      {"TCP/IP channel (binkp)", true, day_start, day_end, 3},
  };
}

// Multiplies in 64 bits, since 60 percent of more than about 35 million bytes would overflow 32.
// The division drops the fraction, so the shares of 1024 bytes, 51, 614, 348 and 10, add up to
// 1023.
int32_t share(int32_t bytes, int percent) {
  return static_cast<int32_t>(int64_t{bytes} * percent / 100);
}

// Any positive amount makes at least one piece: 9216 bytes in pieces of 1500 give 7, 51 bytes give
// 1, and zero gives none.
int32_t pieces(int32_t bytes, int32_t piece) {
  return bytes > 0 ? bytes / piece + 1 : 0;
}

// One transfer record per link of the demo's sessions (BBS calls have no
// link): of each session's bytes 5% netmail, 60% echomail, 34% files and
// 1% TIC files. The first part of each count is the received direction.
std::vector<TransferData> demo_transfer() {
  std::vector<TransferData> links;
  for (const SessionData& s : demo_sessions()) {
    if (s.address.empty()) continue;
    // Looked up afresh for each session, because a push_back may move the records and leave an
    // older pointer dangling.
    TransferData* t = nullptr;
    for (TransferData& l : links)
      if (l.address == s.address) t = &l;
    if (!t) {
      links.push_back(TransferData{});
      t = &links.back();
      t->address = s.address;
    }
    t->netmail_received += share(s.received, 5);
    t->netmail_sent += share(s.sent, 5);
    t->echomail_received += share(s.received, 60);
    t->echomail_sent += share(s.sent, 60);
    t->files_received[0] += share(s.received, 34);
    t->files_sent[0] += share(s.sent, 34);
    t->files_received[1] += share(s.received, 1);
    t->files_sent[1] += share(s.sent, 1);
    t->netmail_count[0] += pieces(share(s.received, 5), 1500);
    t->netmail_count[1] += pieces(share(s.sent, 5), 1500);
    t->echomail_count[0] += pieces(share(s.received, 60), 2500);
    t->echomail_count[1] += pieces(share(s.sent, 60), 2500);
    // Here the direction comes first and the kind second: files and TIC files received, then files
    // and TIC files sent. The byte arrays above are split by direction already and indexed by
    // kind.
    t->files_count[0] += pieces(share(s.received, 34), 65536);
    t->files_count[1] += pieces(share(s.received, 1), 1024);
    t->files_count[2] += pieces(share(s.sent, 34), 65536);
    t->files_count[3] += pieces(share(s.sent, 1), 1024);
  }
  return links;
}

}  // namespace

void write_demo_data(const DataFolder& folder) {
  // The files are written one after another; when one throws, those before it stay in the folder
  // and those after it are not written.
  write_session_file(folder.sessions(), demo_sessions());
  write_numbered_session_file(folder.numbered_sessions(), demo_sessions());
  write_link_file(folder.links(), links_of(demo_sessions()));
  write_lines_file(folder.lines(), demo_lines());
  write_transfer_file(folder.transfer(), demo_transfer());
}

}  // namespace datafiles
