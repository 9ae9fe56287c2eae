// FidoNet Type 2+ packets of echomail messages, for the node's own tosser
// to import from its local inbound. All integers little-endian; texts are
// bytes in the message's code page, NUL-terminated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address.h"

namespace publish {

using FtnAddress = ftn::Address;

// An address a packet can carry: "zone:net/node" or "zone:net/node.point"
// in decimal, each number fitting 16 bits and the zone not 0; anything else
// (a domain, blanks, signs) is refused.
std::optional<FtnAddress> packet_address(std::string_view text);

// A moment as the headers carry it: local wall-clock time and its offset
// from UTC.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;
};

// Our product code in the Type 2+ header (low byte at 24, high byte at 42).
inline constexpr uint16_t kProductCode = 0x0DD0;

struct PacketHeader {
  FtnAddress orig;
  FtnAddress dest;
  LocalTime time;
  std::string password;  // at most 8 bytes
  uint8_t revision_major = 0;
  uint8_t revision_minor = 0;
};

inline constexpr size_t kPacketHeaderSize = 58;
inline constexpr size_t kPasswordSize = 8;

// The 58-byte header. A password longer than 8 bytes is cut; callers refuse
// it before this.
std::string packet_header(const PacketHeader& h);

// The two zero bytes after the last packed message.
inline std::string packet_end() {
  return std::string(2, '\0');
}

inline constexpr size_t kMaxNameLength = 35;
inline constexpr size_t kMaxSubjectLength = 71;

struct MessageHeader {
  FtnAddress orig;
  FtnAddress dest;
  LocalTime time;
  std::string to;       // cut to 35 bytes
  std::string from;     // cut to 35 bytes
  std::string subject;  // cut to 71 bytes
};

// A packed message up to its text: type 2, the addresses, attribute 0 (echomail),
// the DateTime field and the three names, NUL-terminated.
std::string packed_message_header(const MessageHeader& m);

// "24 Dec 26  19:05:36", the 19 characters of the DateTime field.
std::string fts_date_time(const LocalTime& t);

// The TZUTC kludge's value: "0100", "-0500", "0000".
std::string tzutc_value(int offset_minutes);

// The subject of part `part` (from 1) of `parts`: "Subject [2/3]", the
// subject cut so that all of it fits in 71 bytes; a single part keeps the
// subject as it is (cut to 71).
std::string part_subject(std::string_view subject, size_t part, size_t parts);

inline constexpr size_t kMaxOriginLine = 79;

// What frames each message's report text in an echo area.
struct EchoFrame {
  std::string area;     // the echo's tag
  FtnAddress orig;      // in MSGID and the origin line
  std::string program;  // "dodove 27.0.0", in PID and the tearline
  std::string charset;  // the CHRS kludge's value, e.g. "CP437 2"
  std::string origin;   // the origin line's text, cut to fit 79
  int utc_offset_minutes = 0;
};

// "AREA:TAG", then the MSGID, PID, TZUTC and CHRS kludges, each line
// ending in CR.
std::string echo_head(const EchoFrame& f, uint32_t serial);

// The tearline and the origin line, each ending in CR, and the NUL that
// ends the text.
std::string echo_tail(const EchoFrame& f);

// " * Origin: text (address)", the text cut (and blanks at its end dropped)
// so the line is at most 79 bytes.
std::string origin_line(std::string_view text, const FtnAddress& a);

}  // namespace publish
