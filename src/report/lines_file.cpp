#include "report/lines_file.h"

#include <cstring>

#include "text/path.h"

namespace dodove {

namespace {

uint16_t u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A SYSTEMTIME: year, month, day of week, day, hour, minute, second,
// milliseconds; the day of week and everything after the hour go unread.
LineStamp decode_stamp(const uint8_t* p) {
  LineStamp s;
  s.year = u16(p);
  s.month = u16(p + 2);
  s.day = u16(p + 6);
  s.hour = u16(p + 8);
  return s;
}

}  // namespace

void decode_line_record(const uint8_t* bytes, LineRecord& r) {
  r.name.assign(std::string_view(reinterpret_cast<const char*>(bytes + 1), bytes[0]));
  r.hours_flag = bytes[256] != 0;
  r.from = decode_stamp(bytes + 257);
  r.to = decode_stamp(bytes + 273);
  r.number = u16(bytes + 289);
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
