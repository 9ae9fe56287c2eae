// The binary lines data file: one record per line of the mailer, laid out
// as the header's LineRecord (291 bytes, packed, little-endian), read
// through a buffer and decoded field by field from the bytes.
#pragma once

#include <cstdint>

#include "dodove.h"
#include "platform/file_io.h"
#include "text/short_str.h"

namespace dodove {

// The fields of a LineStamp (a Windows SYSTEMTIME) the lines table shows.
struct LineStamp {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
};

struct LineRecord {
  ShortStr name;
  bool hours_flag = false;  // the Time cell shows "..." instead of the hours
  LineStamp from;
  LineStamp to;
  uint16_t number = 0;
};

inline constexpr int kLineRecordSize = sizeof(::LineRecord);

// Decodes the kLineRecordSize bytes of one record.
void decode_line_record(const uint8_t* bytes, LineRecord& r);

class LinesFileReader {
 public:
  LinesFileReader() = default;
  LinesFileReader(const LinesFileReader&) = delete;
  LinesFileReader& operator=(const LinesFileReader&) = delete;
  ~LinesFileReader() { close(); }

  bool open(const ShortStr& path);
  void close();
  // A failed read; next() gives kCut for it.
  bool read_failed() const { return failed_; }

  enum class Next {
    kRecord,  // r holds the next record
    kEnd,     // the file ended after the last whole record
    kCut,     // the file ended inside a record, or could not be read
  };
  Next next(LineRecord& r);

 private:
  // Not a multiple of the record size: records straddle refills.
  static constexpr int kBufSize = 64 * 1024;
  platform::Handle h_ = platform::kNoHandle;
  bool eof_ = false;
  bool failed_ = false;
  int pos_ = 0;
  int end_ = 0;
  uint8_t buf_[kBufSize];
};

}  // namespace dodove
