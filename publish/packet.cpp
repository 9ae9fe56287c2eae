/*
 * Builds the pieces of a packet as byte strings and touches no file. The caller joins one
 * packet_header, then for each message packed_message_header, echo_head, the report text and
 * echo_tail, and packet_end last. The functions share no state, and the binary fields have no
 * names or tags, so the order of the appends is the layout.
 */
#include "packet.h"

#include <cstdio>

#include "calendar.h"

namespace publish {

namespace {

// Low byte first: 0x0DD0 goes out as D0 0D. Higher bits are dropped silently, so ranges must be
// checked earlier, as packet_address does.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

std::string cut(std::string_view text, size_t most) {
  return std::string(text.substr(0, most));
}

// The NUL comes on top of the limit: a name cut to 35 bytes takes 36.
void put_text(std::string& out, std::string_view text, size_t most) {
  out += cut(text, most);
  out += '\0';
}

}  // namespace

std::optional<FtnAddress> packet_address(std::string_view text) {
  FtnAddress a;
  std::string_view domain;
  if (!ftn::parse_address(text, a, &domain) || !domain.empty() || a.zone == 0) return std::nullopt;
  for (uint32_t v : {a.zone, a.net, a.node, a.point})
    if (v > 0xFFFF) return std::nullopt;
  // Five digits at most a number, leading zeros and all.
  size_t run = 0;
  // Counts digits in a row, starting again at any other character, so 000001 is refused at its
  // sixth digit although its value fits.
  for (char c : text)
    if ((run = c >= '0' && c <= '9' ? run + 1 : 0) > 5) return std::nullopt;
  return a;
}

std::string packet_header(const PacketHeader& h) {
  std::string out;
  out.reserve(kPacketHeaderSize);
  put16(out, h.orig.node);
  put16(out, h.dest.node);
  put16(out, static_cast<unsigned>(h.time.year));
  put16(out, static_cast<unsigned>(h.time.month - 1));  // 0 is January
  put16(out, static_cast<unsigned>(h.time.day));
  put16(out, static_cast<unsigned>(h.time.hour));
  put16(out, static_cast<unsigned>(h.time.minute));
  put16(out, static_cast<unsigned>(h.time.second));
  put16(out, 0);  // baud
  put16(out, 2);  // packet type
  put16(out, h.orig.net);
  put16(out, h.dest.net);
  out += static_cast<char>(kProductCode & 0xFF);
  out += static_cast<char>(h.revision_major);
  std::string password = cut(h.password, kPasswordSize);
  // The field fills bytes 26 to 33 whatever the password's length; without the padding every later
  // field would shift.
  password.resize(kPasswordSize, '\0');
  out += password;
  put16(out, h.orig.zone);  // the zones where QMail reads them
  put16(out, h.dest.zone);
  put16(out, 0);       // auxNet
  // Goes out as 00 01, while the capability word itself, at byte 44, goes out as 01 00.
  put16(out, 0x0100);  // the capability word, bytes swapped, to validate it
  out += static_cast<char>(kProductCode >> 8);
  out += static_cast<char>(h.revision_minor);
  put16(out, 0x0001);  // capability word: Type 2+
  put16(out, h.orig.zone);
  put16(out, h.dest.zone);
  put16(out, h.orig.point);
  put16(out, h.dest.point);
  out.append(4, '\0');  // product data
  return out;
}

std::string fts_date_time(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", t.day % 100,
                ftn::month_abbr(t.month), t.year % 100, t.hour % 100, t.minute % 100,
                t.second % 100);
  return buf;
}

std::string packed_message_header(const MessageHeader& m) {
  std::string out;
  put16(out, 2);  // message type
  put16(out, m.orig.node);
  put16(out, m.dest.node);
  put16(out, m.orig.net);
  put16(out, m.dest.net);
  put16(out, 0);  // attribute: none for echomail
  put16(out, 0);  // cost
  std::string date = fts_date_time(m.time);
  // The resize adds the closing NUL as the twentieth byte, so put_text is not used here.
  date.resize(20, '\0');
  out += date;
  put_text(out, m.to, kMaxNameLength);
  put_text(out, m.from, kMaxNameLength);
  put_text(out, m.subject, kMaxSubjectLength);
  return out;
}

// Hours and minutes are split from the magnitude, so the sign appears once: -330 gives 5 and 30,
// hence "-0530".
std::string tzutc_value(int offset_minutes) {
  int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02d%02d", offset_minutes < 0 ? "-" : "",
                (magnitude / 60) % 100, magnitude % 60);
  return buf;
}

std::string part_subject(std::string_view subject, size_t part, size_t parts) {
  if (parts <= 1) return cut(subject, kMaxSubjectLength);
  std::string tail = " [" + std::to_string(part) + "/" + std::to_string(parts) + "]";
  // The tail is kept whole and the subject gives way: " [10/12]" takes 8 bytes and leaves 63.
  size_t room = kMaxSubjectLength > tail.size() ? kMaxSubjectLength - tail.size() : 0;
  return cut(subject, room) + tail;
}

std::string echo_head(const EchoFrame& f, uint32_t serial) {
  char hex[9];
  // Always eight digits, so the head's length does not depend on the serial; write_packet measures
  // its overhead with serial 0.
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(serial));
  std::string out = "AREA:" + f.area + "\r";
  out += "\x01MSGID: " + to_string(f.orig) + " " + hex + "\r";
  out += "\x01PID: " + f.program + "\r";
  out += "\x01TZUTC: " + tzutc_value(f.utc_offset_minutes) + "\r";
  // The literal is split because C is a hex digit and would be read as part of the \x01 escape.
  out +=
      "\x01"
      "CHRS: " +
      f.charset + "\r";
  return out;
}

std::string origin_line(std::string_view text, const FtnAddress& a) {
  const std::string head = " * Origin: ";
  const std::string address = " (" + to_string(a) + ")";
  // With an address printed as 2:5020/1042 the head takes 11 bytes and the address part 14,
  // leaving 54 for the text.
  size_t room = kMaxOriginLine - head.size() - address.size();
  std::string_view kept = text.substr(0, room);
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  return head + std::string(kept) + address;
}

std::string echo_tail(const EchoFrame& f) {
  std::string out = "--- " + f.program + "\r";
  out += origin_line(f.origin, f.orig) + "\r";
  // Appended as a single char, because a NUL inside a string literal would end the append before
  // it.
  out += '\0';
  return out;
}

}  // namespace publish
