// The log reader's parsers written the plain way, a byte or a search at a
// time, with the rules spelled out: the reader's quick versions must agree
// with them on every input (the unit tests' random lines, the fuzz target's
// inputs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address.h"
#include "log_line.h"
#include "text.h"

namespace ingest::plain {

inline bool u32(std::string_view s, uint32_t& out) {
  uint64_t v = 0;
  if (!parse_u64(s, v) || v > 0xffffffffu) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

inline bool parse_prefix(std::string_view line, Prefix& out) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto two = [&line](size_t at, int& v) {
    char a = line[at], b = line[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    v = (a - '0') * 10 + (b - '0');
    return true;
  };
  if (line.size() < 22) return false;
  char mark = line[0];
  if (mark != '!' && mark != '?' && mark != '+' && mark != '-' && mark != ' ') return false;
  if (line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[11] != ':' || line[14] != ':' ||
      line[17] != ' ' || line[18] != '[')
    return false;
  if (!two(2, out.day) || !two(9, out.hour) || !two(12, out.minute) || !two(15, out.second))
    return false;
  out.month = 0;
  for (int i = 0; i < 12; ++i)
    if (line.substr(5, 3) == kMonths[i]) out.month = i + 1;
  if (out.month == 0 || out.day < 1 || out.day > 31 || out.hour > 23 || out.minute > 59 ||
      out.second > 60)
    return false;
  size_t close = line.find(']', 19);
  if (close == std::string_view::npos || !parse_u64(line.substr(19, close - 19), out.pid))
    return false;
  if (close + 1 >= line.size() || line[close + 1] != ' ') return false;
  out.mark = mark;
  out.message = line.substr(close + 2);
  return true;
}

inline bool parse_address(std::string_view s, ftn::Address& out, std::string_view& domain) {
  size_t at = s.find('@');
  std::string_view a = s.substr(0, at);
  domain = at == std::string_view::npos ? std::string_view{} : s.substr(at + 1);
  if (at != std::string_view::npos && domain.empty()) return false;
  for (char c : domain)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  size_t colon = a.find(':'), slash = a.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
    return false;
  size_t dot = a.find('.', slash);
  std::string_view node =
      a.substr(slash + 1, dot == std::string_view::npos ? dot : dot - slash - 1);
  out.point = 0;
  if (dot != std::string_view::npos && !u32(a.substr(dot + 1), out.point)) return false;
  return u32(a.substr(0, colon), out.zone) &&
         u32(a.substr(colon + 1, slash - colon - 1), out.net) && u32(node, out.node);
}

// Every \xNN escape decoded, every byte below 32 then a '?', and the whole
// cut at 255 bytes.
inline void clean_text(std::string_view in, std::string& out) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  while (!in.empty()) {
    if (in.size() > 3 && in.substr(0, 2) == "\\x" && hex(in[2]) >= 0 && hex(in[3]) >= 0) {
      decoded += static_cast<char>(hex(in[2]) * 16 + hex(in[3]));
      in.remove_prefix(4);
    } else {
      decoded += in[0];
      in.remove_prefix(1);
    }
  }
  for (char& c : decoded)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  out = decoded.substr(0, 255);
}

// The lines of a log's bytes as LogFile gives them: split at each LF, a CR
// before it dropped, a last line without LF kept when not empty, and a line
// of buffer bytes or more skipped as too long.
enum class Line { kLine, kTooLong };
inline std::vector<std::pair<Line, std::string>> split_lines(std::string_view bytes,
                                                             size_t buffer) {
  std::vector<std::pair<Line, std::string>> out;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    if (line.size() >= buffer) {
      out.emplace_back(Line::kTooLong, "");
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(Line::kLine, std::string(line));
  }
  return out;
}

}  // namespace ingest::plain
