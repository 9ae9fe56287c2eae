// The records of the text data files (session, numbered session, link and
// transfer): one field per line, read by the reading rules of
// TextFileReader. A file that ends inside a record still yields it, with 0
// and empty texts for the missing lines. dodove.h documents their layouts
// for hosts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dodove.h"
#include "text/pair_text.h"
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

// The fields of a session record a report uses. The lines of the others
// are passed over by the same rules but not kept, and those fields keep
// what they held.
enum SessionField : unsigned {
  kAddressText = 1u << 0,
  kAkaText = 1u << 1,
  kStationText = 1u << 2,
  kSysopText = 1u << 3,
  kMailerText = 1u << 4,
  kDceText = 1u << 5,
  kStartText = 1u << 6,
  kEndText = 1u << 7,
  kAllTexts = 0xFFu,
  kFlagsValue = 1u << 8,
  kLineValue = 1u << 9,     // the numbered session file's line number
  kBytesValues = 1u << 10,  // bytes sent and received
  kCpsValue = 1u << 11,
  kCountValue = 1u << 12,  // the link file's session count
  kAllValues = 0x1F00u,
  kAllFields = kAllTexts | kAllValues,
};

// The line-by-line way through a record, for any record and whatever it
// holds (the three record readers below fall back on it).
enum class SessionFile { kSessions, kNumbered, kLinks };
void read_session_lines(TextFileReader& in, SessionRecord& r, unsigned fields, SessionFile file);

namespace records {

// What stands on each line of a record.
enum class Field : uint8_t {
  kFlags,
  kLine,
  kAddress,
  kAka,
  kStation,
  kSysop,
  kMailer,
  kDce,
  kSent,
  kReceived,
  kCps,
  kStart,
  kEnd,
  kCount,
};

// The SessionField bit of a field.
constexpr unsigned bit_of(Field f) {
  constexpr unsigned kBits[] = {kFlagsValue, kLineValue,  kAddressText, kAkaText,     kStationText,
                                kSysopText,  kMailerText, kDceText,     kBytesValues, kBytesValues,
                                kCpsValue,   kStartText,  kEndText,     kCountValue};
  return kBits[static_cast<size_t>(f)];
}
constexpr bool is_number(Field f) {
  return (bit_of(f) & kAllValues) != 0;
}

// The lines of each record.
template <SessionFile F>
constexpr auto kLayout = [] {
  using enum Field;
  constexpr Field kFields[] = {kAddress, kAka,      kStation, kSysop, kMailer, kDce,
                               kSent,    kReceived, kCps,     kStart, kEnd};
  std::array<Field, F == SessionFile::kSessions ? 12 : 13> l{};
  size_t n = 0;
  l[n++] = kFlags;
  if (F == SessionFile::kNumbered) l[n++] = kLine;
  for (Field f : kFields) l[n++] = f;
  if (F == SessionFile::kLinks) l[n++] = kCount;
  return l;
}();

inline int32_t& number_of(SessionRecord& r, Field f) {
  switch (f) {
    case Field::kFlags:
      return r.flags;
    case Field::kLine:
      return r.line_number;
    case Field::kSent:
      return r.bytes_sent;
    case Field::kReceived:
      return r.bytes_received;
    case Field::kCps:
      return r.cps;
    default:
      return r.session_count;
  }
}

inline ShortStr& text_of(SessionRecord& r, Field f) {
  switch (f) {
    case Field::kAddress:
      return r.address;
    case Field::kAka:
      return r.aka_list;
    case Field::kStation:
      return r.station_name;
    case Field::kSysop:
      return r.sysop_name;
    case Field::kMailer:
      return r.mailer;
    case Field::kDce:
      return r.dce_speed;
    case Field::kStart:
      return r.start_time;
    default:
      return r.end_time;
  }
}

// The quick way: the record's lines peeked at whole in the buffer, each
// number line it keeps plain digits and each it passes over a number on
// its own line. It reads what the line-by-line way reads from the same
// lines, and changes nothing when it cannot (false).
template <SessionFile F, unsigned kFields>
bool read_quick(TextFileReader& in, SessionRecord& r) {
  constexpr auto& kLines = kLayout<F>;
  constexpr int N = static_cast<int>(kLines.size());
  // The lines looked at: those kept, and the number lines passed over (a
  // number line without a number would take the next line's).
  constexpr uint32_t kNeed = [&] {
    uint32_t need = 0;
    for (int i = 0; i < N; ++i)
      if ((kFields & bit_of(kLines[i])) != 0 || is_number(kLines[i])) need |= uint32_t{1} << i;
    return need;
  }();
  RecordLines<N> s;
  if (!in.peek_lines<N, kNeed>(s)) return false;
  int32_t values[N];
  const bool plain = [&]<int... I>(std::integer_sequence<int, I...>) {
    return ([&] {
      if constexpr (!is_number(kLines[I]))
        return true;
      else if constexpr ((kFields & bit_of(kLines[I])) != 0)
        return plain_int(s[I], &values[I]);
      else
        return int_on_its_line(s[I]);
    }() && ...);
  }
  (std::make_integer_sequence<int, N>{});
  if (!plain) return false;
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (
        [&] {
          if constexpr ((kFields & bit_of(kLines[I])) == 0)
            return;
          else if constexpr (is_number(kLines[I]))
            number_of(r, kLines[I]) = values[I];
          else
            text_of(r, kLines[I]).assign_readable(s[I].view());
        }(),
        ...);
  }
  (std::make_integer_sequence<int, N>{});
  in.consume(s);
  return true;
}

}  // namespace records

// The twelve lines of a session record: the fields named in kFields.
template <unsigned kFields>
void read_session(TextFileReader& in, SessionRecord& r) {
  if (!records::read_quick<SessionFile::kSessions, kFields>(in, r))
    read_session_lines(in, r, kFields, SessionFile::kSessions);
}
// Thirteen lines: the line number comes second.
template <unsigned kFields>
void read_numbered_session(TextFileReader& in, SessionRecord& r) {
  if (!records::read_quick<SessionFile::kNumbered, kFields>(in, r))
    read_session_lines(in, r, kFields, SessionFile::kNumbered);
}
// Thirteen lines: the twelve of a session, then the session count.
template <unsigned kFields>
void read_link(TextFileReader& in, SessionRecord& r) {
  if (!records::read_quick<SessionFile::kLinks, kFields>(in, r))
    read_session_lines(in, r, kFields, SessionFile::kLinks);
}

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

// The pair of clock_of of the usual stamp, "DD Mon YYYY HH:MM:SS" (at least
// 17 characters, the 13th to 17th "DD:DD"), in a few word steps (true), as
// parse_pair reads it; false for any other stamp.
inline bool usual_clock(const ShortStr& stamp, TimePair* c) {
  uint64_t clock;
  std::memcpy(&clock, stamp.data() + 12, 8);  // within the text's room, whatever its length
  const uint64_t d = (clock ^ 0x3030303030u) & 0xFFFF00FFFFu;  // the colon's byte left out
  const uint64_t not_digit =
      (((d & 0x7F7F007F7Fu) + 0x7676007676u) | d) & 0x8080008080u;  // bytes 0, 1, 3 and 4
  if (stamp.size() <= 16 || not_digit != 0 || (clock >> 16 & 0xFF) != ':') return false;
  c->high = static_cast<int32_t>((d & 0xFF) * 10 + (d >> 8 & 0xFF));
  c->low = static_cast<int32_t>((d >> 24 & 0xFF) * 10 + (d >> 32 & 0xFF));
  return true;
}

}  // namespace dodove
