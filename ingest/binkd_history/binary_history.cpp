#include "binary_history.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ingest {

namespace {

// A whole number of records of either kind, about 64 KiB.
constexpr size_t kBufSize = kBinlogRecordSize * kFdRecordSize * 20;

uint16_t u16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The bytes of a char[size] before its NUL; false when there is none.
bool c_string(const unsigned char* p, size_t size, std::string& out) {
  const void* nul = std::memchr(p, 0, size);
  if (!nul) return false;
  out.assign(reinterpret_cast<const char*>(p), static_cast<const unsigned char*>(nul) - p);
  return true;
}

// What binkd writes as a domain: a short name of letters, digits, '-',
// '_' and '.'. Random bytes or a binlog's times hardly ever are one.
bool domain_name(const std::string& d) {
  if (d.empty()) return false;
  for (char c : d)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.'))
      return false;
  return true;
}

// What tells a file of FrontDoor-style records from other bytes, beyond
// what every record has: an end not before the start (a clock set back in
// a session breaks this, but hardly in the first records).
bool plausible_fd(const HistoryRecord& r) {
  return r.end >= r.start;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts(const std::string& s, const char* p) {
  return s.compare(0, std::strlen(p), p) == 0;
}

}  // namespace

bool decode_record(const unsigned char* p, HistoryKind kind, HistoryRecord& r) {
  r.kind = kind;
  r.zone = u16(p);
  r.net = u16(p + 2);
  r.node = u16(p + 4);
  r.point = u16(p + 6);
  if (kind == HistoryKind::kBinlog) {
    r.start = u32(p + 8);
    r.end = r.start + u32(p + 12);
    r.received = u32(p + 16);
    r.sent = u32(p + 20);
    r.files_received = p[24];
    r.files_sent = p[25];
    r.status = u16(p + 26);
    r.domain.clear();
    r.station.clear();
    r.location.clear();
    // binkd writes status 0 for an OK session without an address, 1 or 2
    // for one with, 3 for any failed one; and no session starts in 1970's
    // first second (a file of zeros, a hole a crash left).
    return r.status <= kFailed && r.start != 0 &&
           (r.status == kFailed || (r.status == kNoAddress) != r.has_address());
  }
  r.start = u32(p + 24);
  r.end = u32(p + 28);
  r.received = u32(p + 104);
  r.sent = u32(p + 108);
  r.files_received = r.files_sent = 0;
  r.status = -1;
  // The bytes after each NUL are whatever binkd's stack held. binkd writes
  // a record only for a remote that presented an address, with its domain,
  // and no cost.
  return c_string(p + 8, 16, r.domain) && c_string(p + 32, 32, r.station) &&
         c_string(p + 64, 40, r.location) && r.has_address() && r.start != 0 &&
         domain_name(r.domain) && u32(p + 112) == 0;
}

HistoryReader::HistoryReader() : in_("the history"), buf_(kBufSize) {}

bool HistoryReader::open(const HistoryFile& file) {
  kind_ = file.kind;
  size_ = record_size(file.kind);
  return in_.open(file.path);
}

HistoryReader::Result HistoryReader::next(HistoryRecord& r) {
  while (end_ - pos_ < size_ && !eof_) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    size_t n = in_.read(reinterpret_cast<char*>(buf_.data()) + end_, buf_.size() - end_);
    if (n == 0) eof_ = true;
    end_ += n;
  }
  if (end_ - pos_ < size_) {
    cut_ = end_ - pos_;
    pos_ = end_;
    return kEnd;
  }
  const unsigned char* p = buf_.data() + pos_;
  pos_ += size_;
  return decode_record(p, kind_, r) ? kRecord : kBad;
}

namespace {

// The first bytes of a file, as many as fit; false when it cannot be
// opened.
bool read_head(const std::string& path, const char* what, unsigned char* head, size_t size,
               size_t& n) {
  InputFile in(what);
  if (!in.open(path)) return false;
  n = 0;
  for (size_t got; n < size && (got = in.read(reinterpret_cast<char*>(head) + n, size - n)) > 0;)
    n += got;
  return true;
}

// Every whole record in the first n bytes decodes, and there is one.
bool all_decode(const unsigned char* head, size_t n, HistoryKind kind) {
  size_t size = record_size(kind);
  if (n < size) return false;
  HistoryRecord r;
  for (size_t at = 0; at + size <= n; at += size)
    if (!decode_record(head + at, kind, r) || (kind != HistoryKind::kBinlog && !plausible_fd(r)))
      return false;
  return true;
}

}  // namespace

FileContent file_content(const std::string& path) {
  // Seven FrontDoor-style records are 29 binlog records: the first of
  // them are read both ways, and every whole record must decode.
  unsigned char head[kBinlogRecordSize * 29];
  size_t n = 0;
  // Whatever is not a history is read as a log, which tells what is wrong.
  if (!read_head(path, "the log", head, sizeof head, n)) return FileContent::kLog;
  if (all_decode(head, n, HistoryKind::kFdIncoming)) return FileContent::kFdHistory;
  if (all_decode(head, n, HistoryKind::kBinlog)) return FileContent::kBinlog;
  return FileContent::kLog;
}

Start starts_as(const std::string& path, HistoryKind kind) {
  unsigned char head[kFdRecordSize];
  size_t n = 0;
  if (!read_head(path, "the history", head, record_size(kind), n)) return Start::kRecord;
  if (n < record_size(kind) || all_decode(head, n, kind)) return Start::kRecord;
  return std::all_of(head, head + n, [](unsigned char c) { return c == 0; }) ? Start::kZeros
                                                                             : Start::kOther;
}

bool fd_kind_by_name(const std::string& path, HistoryKind& kind) {
  size_t slash = path.find_last_of("/\\");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::transform(name.begin(), name.end(), name.begin(), lower);
  if (starts(name, "fd")) name.erase(0, 2);
  if (starts(name, "in")) {
    kind = HistoryKind::kFdIncoming;
    return true;
  }
  if (starts(name, "out")) {
    kind = HistoryKind::kFdOutgoing;
    return true;
  }
  return false;
}

}  // namespace ingest
