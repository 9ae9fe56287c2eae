// Reads a Type 2+ packet back for the tests, strictly: every field where the
// packet layout puts it, each text NUL-terminated, the two zero bytes at the
// end and nothing after them.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace packet_test {

inline uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct ReadMessage {
  uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attribute = 0, cost = 0;
  std::string date, to, from, subject, text;
};

struct ReadPacket {
  std::string header;  // the 58 bytes
  std::vector<ReadMessage> messages;
};

// A NUL-terminated text of at most `most` bytes before the NUL, from `at`.
inline std::optional<std::string> take_text(const std::string& b, size_t& at, size_t most) {
  size_t nul = b.find('\0', at);
  if (nul == std::string::npos || nul - at > most) return std::nullopt;
  std::string s = b.substr(at, nul - at);
  at = nul + 1;
  return s;
}

inline std::optional<ReadPacket> read_packet(const std::string& b) {
  if (b.size() < 60) return std::nullopt;
  ReadPacket p;
  p.header = b.substr(0, 58);
  size_t at = 58;
  for (;;) {
    if (at + 2 > b.size()) return std::nullopt;
    uint16_t type = u16(b, at);
    if (type == 0) {
      if (at + 2 != b.size()) return std::nullopt;
      return p;
    }
    if (type != 2 || at + 34 > b.size()) return std::nullopt;
    ReadMessage m;
    m.orig_node = u16(b, at + 2);
    m.dest_node = u16(b, at + 4);
    m.orig_net = u16(b, at + 6);
    m.dest_net = u16(b, at + 8);
    m.attribute = u16(b, at + 10);
    m.cost = u16(b, at + 12);
    m.date = b.substr(at + 14, 20);
    if (m.date[19] != '\0') return std::nullopt;
    m.date.resize(m.date.find('\0'));
    at += 34;
    auto to = take_text(b, at, 35);
    auto from = to ? take_text(b, at, 35) : std::nullopt;
    auto subject = from ? take_text(b, at, 71) : std::nullopt;
    auto text = subject ? take_text(b, at, std::string::npos) : std::nullopt;
    if (!text) return std::nullopt;
    m.to = *to;
    m.from = *from;
    m.subject = *subject;
    m.text = *text;
    p.messages.push_back(m);
  }
}

// The report's bytes as message text: CR LF (and LF) lines end in CR alone.
inline std::string as_message_text(const std::string& report) {
  std::string out;
  for (size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n') continue;
    out += report[i] == '\n' ? '\r' : report[i];
  }
  return out;
}

}  // namespace packet_test
