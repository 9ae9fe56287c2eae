// binkd's binary history records, built byte by byte for the tests.
#pragma once

#include <cstdint>
#include <string>

#include "calendar.h"

namespace ingest {

struct Address4 {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

inline void put16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8 & 0xff);
}

inline void put32(std::string& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xffff);
  put16(b, at + 2, v >> 16);
}

inline void put_address(std::string& b, const Address4& a) {
  put16(b, 0, a.zone);
  put16(b, 2, a.net);
  put16(b, 4, a.node);
  put16(b, 6, a.point);
}

// Local seconds since 1970 of a local date-time.
inline uint32_t local_seconds(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<uint32_t>(ftn::LocalTime{y, mo, d, h, mi, s}.seconds());
}

// A 28-byte binlog record.
inline std::string binlog_record(Address4 a, uint32_t start, uint32_t seconds, uint32_t received,
                                 uint32_t sent, int status, int files_received = 0,
                                 int files_sent = 0) {
  std::string b(28, '\0');
  put_address(b, a);
  put32(b, 8, start);
  put32(b, 12, seconds);
  put32(b, 16, received);
  put32(b, 20, sent);
  b[24] = static_cast<char>(files_received);
  b[25] = static_cast<char>(files_sent);
  put16(b, 26, static_cast<uint32_t>(status));
  return b;
}

// A 116-byte FrontDoor-style record; each string's bytes after its NUL are
// filled with junk, as binkd's stack leaves them.
inline std::string fd_record(Address4 a, const std::string& domain, uint32_t start, uint32_t end,
                             const std::string& station, const std::string& location,
                             uint32_t received, uint32_t sent, char junk = '\xa5') {
  std::string b(116, junk);
  put_address(b, a);
  auto text = [&b](size_t at, size_t size, const std::string& s) {
    b.replace(at, s.size(), s);
    if (s.size() < size) b[at + s.size()] = '\0';
  };
  text(8, 16, domain);
  put32(b, 24, start);
  put32(b, 28, end);
  text(32, 32, station);
  text(64, 40, location);
  put32(b, 104, received);
  put32(b, 108, sent);
  put32(b, 112, 0);
  return b;
}

}  // namespace ingest
