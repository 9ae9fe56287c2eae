// Reads binkd's binary histories: the 28-byte records of its binlog and the
// 116-byte records of its fdinhist and fdouthist files, little-endian,
// appended one per session that reached the protocol, just before its "done"
// line. Their times are local time as seconds since 1970 (UTC seconds plus
// the zone's offset), so they turn into a local date-time without a zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calendar.h"
#include "log_file.h"

namespace ingest {

// The binlog's own records, and the two FrontDoor-style files, whose
// records look alike: the file tells the direction.
enum class HistoryKind { kBinlog, kFdIncoming, kFdOutgoing };

struct HistoryFile {
  std::string path;
  HistoryKind kind = HistoryKind::kBinlog;
};

constexpr size_t kBinlogRecordSize = 28, kFdRecordSize = 116;

inline size_t record_size(HistoryKind k) {
  return k == HistoryKind::kBinlog ? kBinlogRecordSize : kFdRecordSize;
}

// binlog status values; binkd ORs 3 into 1 or 2 for a failed session, so a
// failed one has lost its direction.
enum BinlogStatus { kNoAddress = 0, kOutgoingOk = 1, kIncomingOk = 2, kFailed = 3 };

// One record. The texts hold the bytes before their NUL, as binkd stored
// them.
struct HistoryRecord {
  HistoryKind kind = HistoryKind::kBinlog;
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  std::string domain, station, location;  // FrontDoor style only
  int64_t start = 0, end = 0;             // local seconds since 1970
  uint32_t received = 0, sent = 0;
  uint32_t files_received = 0, files_sent = 0;  // binlog only, cut to 8 bits by binkd
  int status = -1;                              // binlog only: a BinlogStatus
  bool has_address() const { return (zone | net | node | point) != 0; }
};

// One record from its bytes (record_size(kind) of them); false when they
// are none binkd writes: a binlog status above 3 or one that an address
// (or its lack) belies, a FrontDoor string without its NUL, a FrontDoor
// record without an address or domain or with a cost, a start of 0 (a file
// of zeros).
bool decode_record(const unsigned char* bytes, HistoryKind kind, HistoryRecord& out);

// Reads a history record by record through one fixed buffer, plain or gzip.
class HistoryReader {
 public:
  HistoryReader();
  // False when the file cannot be opened.
  bool open(const HistoryFile& file);

  enum Result { kRecord, kBad, kEnd };
  // The next record; kBad for bytes that cannot be a record, which are
  // passed over. Throws std::runtime_error naming the file when it cannot
  // be read.
  Result next(HistoryRecord& r);

  // At the end: the bytes of a last record cut short, which is not read.
  size_t cut_bytes() const { return cut_; }
  bool damaged() const { return in_.damaged(); }

 private:
  InputFile in_;
  std::vector<unsigned char> buf_;
  size_t pos_ = 0, end_ = 0, cut_ = 0, size_ = kBinlogRecordSize;
  HistoryKind kind_ = HistoryKind::kBinlog;
  bool eof_ = false;
};

// What a file holds, told by its first records: a binlog or a FrontDoor
// style history when they decode as such (a text log has no NUL byte, a
// binlog record always has one, and a FrontDoor record's domain is a short
// NUL-ended name), else a text log (also when it cannot be opened). Throws
// std::runtime_error when it cannot be read.
enum class FileContent { kLog, kBinlog, kFdHistory };
FileContent file_content(const std::string& path);

// kRecord: the file's first record is one of the kind, or there is no
// whole record (or no file) to tell; a text log named as a history is
// not, nor a file of zeros (a file system's hole after a crash, or
// /dev/zero).
enum class Start { kRecord, kZeros, kOther };
Start starts_as(const std::string& path, HistoryKind kind);

// The direction of a FrontDoor-style history, from its file name as binkd's
// sample configuration (in.his, out.his), its directives (fdinhist,
// fdouthist) and FrontDoor (inbound.his, outbound.his) name them; false
// when the name tells neither.
bool fd_kind_by_name(const std::string& path, HistoryKind& kind);

}  // namespace ingest
