// The records of the text data files (session, numbered session, link and
// transfer): one field per line, read by the reading rules of
// TextFileReader. A file that ends inside a record still yields it, with 0
// and empty texts for the missing lines. dodove.h documents their layouts
// for hosts.
#pragma once

#include <cstdint>

#include "dodove.h"
#include "text/short_str.h"
#include "text/text_reader.h"

namespace dodove {

// Status bits of a session.
enum SessionFlag : int32_t {
  kAborted = DODOVE_SESSION_ABORTED,
  kIncoming = DODOVE_SESSION_INCOMING,
  kBbsCall = DODOVE_SESSION_BBS,
  kOutgoing = DODOVE_SESSION_OUTGOING,
  kRestricted = DODOVE_SESSION_RESTRICTED,
  kTcpIp = DODOVE_SESSION_TCPIP,
};

inline bool has_flag(int32_t flags, int32_t bit) {
  return (flags | bit) == flags;
}

struct SessionRecord {
  int32_t flags = 0;
  int32_t line_number = 0;  // numbered session file only
  ShortStr address;
  ShortStr aka_list;
  ShortStr station_name;
  ShortStr sysop_name;
  ShortStr mailer;
  ShortStr dce_speed;
  int32_t bytes_sent = 0;
  int32_t bytes_received = 0;
  int32_t cps = 0;
  ShortStr start_time;  // link file: the total time on line, MM:SS
  ShortStr end_time;
  int32_t session_count = 0;  // link file only
};

// The text fields of a session record a report uses. The lines of the
// others are passed over by the same rules but not copied, and those
// fields keep what they held.
enum SessionText : unsigned {
  kAddressText = 1u << 0,
  kAkaText = 1u << 1,
  kStationText = 1u << 2,
  kSysopText = 1u << 3,
  kMailerText = 1u << 4,
  kDceText = 1u << 5,
  kStartText = 1u << 6,
  kEndText = 1u << 7,
  kAllTexts = 0xFFu,
};

// The twelve lines of a session record.
void read_session(TextFileReader& in, SessionRecord& r, unsigned texts = kAllTexts);
// Thirteen lines: the line number comes second.
void read_numbered_session(TextFileReader& in, SessionRecord& r, unsigned texts = kAllTexts);
// Thirteen lines: the twelve of a session, then the session count.
void read_link(TextFileReader& in, SessionRecord& r, unsigned texts = kAllTexts);

// The seventeen lines of one link of the transfer data file.
struct TransferRecord {
  ShortStr address;
  int32_t netmail_received = 0, netmail_sent = 0;
  int32_t echomail_received = 0, echomail_sent = 0;
  int32_t files_received[2] = {0, 0}, files_sent[2] = {0, 0};
  int32_t netmail_count[2] = {0, 0}, echomail_count[2] = {0, 0};
  int32_t files_count[4] = {0, 0, 0, 0};
};

void read_transfer(TextFileReader& in, TransferRecord& r);

// Characters 13 to 17 of a time stamp (fewer when it is shorter): HH:MM.
inline std::string_view clock_of(const ShortStr& stamp) {
  std::string_view v = stamp.view();
  return v.size() > 12 ? v.substr(12, 5) : std::string_view{};
}

}  // namespace dodove
