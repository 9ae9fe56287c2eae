#include "report/lines_file.h"

#include <cstddef>
#include <cstring>

#include "text/path.h"

namespace dodove {

namespace {

// The record on file is the header's LineRecord: its fields are read from
// the bytes at the struct's offsets, each number little-endian whatever the
// machine's byte order.
using FileRecord = ::LineRecord;
using FileStamp = ::LineStamp;
using FileText = ::ShortStr;

static_assert(sizeof(FileRecord::HoursFlag) == 1);
static_assert(sizeof(FileRecord::LineNumber) == 2);
static_assert(sizeof(FileStamp::Year) == 2 && sizeof(FileStamp::Month) == 2 &&
              sizeof(FileStamp::Day) == 2 && sizeof(FileStamp::Hour) == 2);
static_assert(sizeof(FileText::len) == 1);

uint16_t u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A SYSTEMTIME; the day of week and everything after the hour go unread.
LineStamp decode_stamp(const uint8_t* p) {
  LineStamp s;
  s.year = u16(p + offsetof(FileStamp, Year));
  s.month = u16(p + offsetof(FileStamp, Month));
  s.day = u16(p + offsetof(FileStamp, Day));
  s.hour = u16(p + offsetof(FileStamp, Hour));
  return s;
}

}  // namespace

void decode_line_record(const uint8_t* bytes, LineRecord& r) {
  const uint8_t* name = bytes + offsetof(FileRecord, Name);
  r.name.assign(std::string_view(reinterpret_cast<const char*>(name + offsetof(FileText, text)),
                                 name[offsetof(FileText, len)]));
  r.hours_flag = bytes[offsetof(FileRecord, HoursFlag)] != 0;
  r.from = decode_stamp(bytes + offsetof(FileRecord, From));
  r.to = decode_stamp(bytes + offsetof(FileRecord, To));
  r.number = u16(bytes + offsetof(FileRecord, LineNumber));
}

bool LinesFileReader::open(const ShortStr& path) {
  close();
  PathBuf p;
  if (!to_path(path, p)) return false;
  h_ = platform::open_read(p.c_str());
  eof_ = failed_ = false;
  pos_ = end_ = 0;
  return h_ != platform::kNoHandle;
}

void LinesFileReader::close() {
  if (h_ != platform::kNoHandle) platform::close(h_);
  h_ = platform::kNoHandle;
  pos_ = end_ = 0;
}

LinesFileReader::Next LinesFileReader::next(LineRecord& r) {
  if (end_ - pos_ < kLineRecordSize) {
    // Keep the start of a record that straddles the buffer's end.
    std::memmove(buf_, buf_ + pos_, static_cast<size_t>(end_ - pos_));
    end_ -= pos_;
    pos_ = 0;
    while (!eof_ && h_ != platform::kNoHandle && end_ < kBufSize) {
      long n = platform::read(h_, buf_ + end_, static_cast<size_t>(kBufSize - end_));
      if (n < 0) failed_ = true;
      if (n <= 0) {
        eof_ = true;
        break;
      }
      end_ += static_cast<int>(n);
    }
    if (end_ < kLineRecordSize) return end_ == 0 && !failed_ ? Next::kEnd : Next::kCut;
  }
  decode_line_record(buf_ + pos_, r);
  pos_ += kLineRecordSize;
  return Next::kRecord;
}

}  // namespace dodove
