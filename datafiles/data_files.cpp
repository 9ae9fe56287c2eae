/*
 * Turns session, link, transfer and line records into data files, all through LineFile, which
 * gathers output in one buffer and hands it to the C stream when full. The text files are a fixed
 * sequence of CR LF lines for each record with no field names, so the order of the calls is the
 * format. Errors are stored rather than thrown as they occur: the first one stops further writing
 * and surfaces as an exception from finish(). A writer therefore has to be finished after its last
 * record, or a failure goes unreported.
 */
#include "data_files.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "os_file.h"

namespace datafiles {

// Minutes are not carried into hours: 3725 seconds give 62:05, and 59 seconds give 00:59.
std::string online_text(int64_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

// Lines through one fixed buffer, written out when it fills: a session file
// is millions of short lines, too many for a stream's call per field.
class LineFile {
 public:
  // Binary mode keeps the C library from translating the line ends written here. A failed open
  // does not throw; its reason waits in error_, which also keeps write() from using the null
  // stream.
  explicit LineFile(const std::string& path) : path_(path), f_(os::fopen(path, "wb")), buf_(kSize) {
    if (!f_) error_ = errno;
  }
  // Reached with an open stream only when finish() was not called, for example while an exception
  // unwinds. What is buffered is still written, but an error here is lost.
  ~LineFile() {
    if (!f_) return;
    flush();
    std::fclose(f_);
  }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Room is needed for the text and its two line end bytes: with 65530 bytes used, a text of 5
  // needs 7 and only 6 are left, so the buffer is flushed first. A text over 65534 bytes can never
  // fit and goes straight to the stream, after the flush so that the order holds.
  void text(std::string_view s) {
    if (s.size() + 2 > kSize - used_) {
      flush();
      if (s.size() + 2 > kSize) {
        write(s.data(), s.size());
        return end_line();
      }
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(buf_.data() + used_, s.data(), s.size());
    used_ += s.size();
    end_line();
  }
  // Formats straight into the buffer. The longest value, -9223372036854775808, takes 20
  // characters, so reserving 22 leaves room for the line end.
  void number(int64_t v) {
    if (kNumber > kSize - used_) flush();
    used_ = static_cast<size_t>(
        std::to_chars(buf_.data() + used_, buf_.data() + used_ + kNumber, v).ptr - buf_.data());
    end_line();
  }
  // The bytes written since mark() when they are still in the buffer.
  size_t mark() const { return used_; }
  // A flush restarts the buffer at 0, after which used_ may pass the old mark again, so the flush
  // count decides and not the position. The view points into the buffer and holds only until the
  // next write to this file.
  std::string_view since(size_t mark, uint64_t flushes) const {
    return flushes == flushes_ ? std::string_view(buf_.data() + mark, used_ - mark)
                               : std::string_view();
  }
  uint64_t flushes() const { return flushes_; }
  // Adds the bytes as they are, with no line end, so they may fill the buffer exactly.
  void raw(std::string_view s) {
    if (s.size() > kSize - used_) {
      flush();
      if (s.size() > kSize) return write(s.data(), s.size());
    }
    if (!s.empty()) std::memcpy(buf_.data() + used_, s.data(), s.size());
    used_ += s.size();
  }
  void finish() {
    flush();
    if (f_ && std::fflush(f_) != 0 && error_ == 0) error_ = errno;
    if (f_ && std::fclose(f_) != 0 && error_ == 0) error_ = errno;
    // Cleared before the throw, so that the destructor does not close the stream a second time.
    f_ = nullptr;
    if (error_ != 0)
      throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(error_));
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  static constexpr size_t kNumber = 22;  // the digits of an int64_t and the line end

  // Does not check for room: the caller has to leave two bytes free.
  void end_line() {
    buf_[used_++] = '\r';
    buf_[used_++] = '\n';
  }
  // The buffer is emptied even when the write fails, so later calls still stay within its bounds.
  void flush() {
    write(buf_.data(), used_);
    used_ = 0;
    ++flushes_;
  }
  // The first failure's reason is kept; nothing more is written after it.
  void write(const char* p, size_t n) {
    if (n == 0 || error_ != 0) return;
    // Cleared so that a short write does not report an older error; if the library sets none, EIO
    // stands in and the failure still counts.
    errno = 0;
    if (std::fwrite(p, 1, n, f_) != n) error_ = errno != 0 ? errno : EIO;
  }

  std::string path_;
  std::FILE* f_;
  std::vector<char> buf_;
  size_t used_ = 0;
  uint64_t flushes_ = 0;
  int error_ = 0;
};

namespace {

// The eleven lines both session formats share. With the flags before them a plain record has 12
// lines, and with the line number as well a numbered one has 13.
void session_fields(LineFile& f, const SessionData& s) {
  f.text(s.address);
  f.text(s.akas);
  f.text(s.station);
  f.text(s.sysop);
  f.text(s.mailer);
  f.text(s.dce);
  f.number(s.sent);
  f.number(s.received);
  f.number(s.cps);
  f.text(s.start);
  f.text(s.end);
}

}  // namespace

SessionFileWriter::SessionFileWriter(const std::string& path, bool numbered)
    : f_(std::make_unique<LineFile>(path)), numbered_(numbered) {}

// Defined here, where LineFile is complete, because the header only declares it and unique_ptr
// needs the full type to delete it.
SessionFileWriter::~SessionFileWriter() = default;

void SessionFileWriter::add(const SessionData& s) {
  f_->number(s.flags);
  if (numbered_) f_->number(s.line);
  session_fields(*f_, s);
}

void SessionFileWriter::finish() {
  f_->finish();
}

SessionFilePair::SessionFilePair(const std::string& sessions, const std::string& numbered)
    : sessions_(std::make_unique<LineFile>(sessions)),
      numbered_(std::make_unique<LineFile>(numbered)) {}

SessionFilePair::~SessionFilePair() = default;

void SessionFilePair::add(const SessionData& s) {
  sessions_->number(s.flags);
  numbered_->number(s.flags);
  numbered_->number(s.line);
  // Marked after the flags line, because the numbered file has the line number between the flags
  // and the shared fields.
  const size_t mark = sessions_->mark();
  const uint64_t flushes = sessions_->flushes();
  session_fields(*sessions_, s);
  // The same fields in the numbered file: copied when they are still in
  // the buffer, else written again.
  std::string_view fields = sessions_->since(mark, flushes);
  // Eleven fields leave at least their line ends, so an empty view can only mean that the buffer
  // was flushed in between.
  if (!fields.empty())
    numbered_->raw(fields);
  else
    session_fields(*numbered_, s);
}

void SessionFilePair::finish() {
  sessions_->finish();
  numbered_->finish();
}

void write_session_file(const std::string& path, const std::vector<SessionData>& sessions) {
  SessionFileWriter f(path, false);
  for (const auto& s : sessions) f.add(s);
  f.finish();
}

void write_numbered_session_file(const std::string& path,
                                 const std::vector<SessionData>& sessions) {
  SessionFileWriter f(path, true);
  for (const auto& s : sessions) f.add(s);
  f.finish();
}

// Thirteen lines for each link. They match a session's up to the CPS, then hold the time on line,
// the last end and the session count.
void write_link_file(const std::string& path, const std::vector<LinkData>& links) {
  LineFile f(path);
  for (const auto& l : links) {
    f.number(l.flags);
    f.text(l.address);
    f.text(l.akas);
    f.text(l.station);
    f.text(l.sysop);
    f.text(l.mailer);
    f.text(l.dce);
    f.number(l.sent);
    f.number(l.received);
    f.number(l.cps);
    f.text(l.online);
    f.text(l.last_end);
    f.number(l.sessions);
  }
  f.finish();
}

void write_transfer_file(const std::string& path, const std::vector<TransferData>& links) {
  LineFile f(path);
  for (const auto& t : links) {
    f.text(t.address);
    // The file's order is not the struct's: received comes before sent, and the count arrays are
    // interleaved, so the list cannot be replaced by a walk over the fields.
    for (int32_t v : {t.netmail_received, t.netmail_sent, t.echomail_received, t.echomail_sent,
                      t.files_received[0], t.files_sent[0], t.files_received[1], t.files_sent[1],
                      t.netmail_count[0], t.echomail_count[0], t.files_count[0], t.files_count[1],
                      t.netmail_count[1], t.echomail_count[1], t.files_count[2], t.files_count[3]})
      f.number(v);
  }
  f.finish();
}

namespace {

// The lines file holds the header's LineRecord: each field at the struct's
// offset, each number little-endian whatever the machine's byte order.
void put16(char* at, uint16_t v) {
  // Low byte first: 0x1234 is stored as 34 12.
  at[0] = static_cast<char>(v & 0xff);
  at[1] = static_cast<char>(v >> 8);
}

void put_stamp(char* at, const Stamp& s) {
  put16(at + offsetof(LineStamp, Year), s.Year);
  put16(at + offsetof(LineStamp, Month), s.Month);
  put16(at + offsetof(LineStamp, DayOfWeek), s.DayOfWeek);
  put16(at + offsetof(LineStamp, Day), s.Day);
  put16(at + offsetof(LineStamp, Hour), s.Hour);
  put16(at + offsetof(LineStamp, Minute), s.Minute);
  put16(at + offsetof(LineStamp, Second), s.Second);
  put16(at + offsetof(LineStamp, Milliseconds), s.Milliseconds);
}

}  // namespace

void write_lines_file(const std::string& path, const std::vector<LineData>& lines) {
  std::string bytes;
  for (const auto& l : lines) {
    // Zeroed first, so the bytes after a short name and any padding between fields are written as
    // 0.
    char rec[sizeof(LineRecord)] = {};
    // A name longer than the field is cut, and the length byte is taken from the cut name so that
    // the two agree.
    const std::string_view name = std::string_view(l.name).substr(0, sizeof(ShortStr::text));
    char* text = rec + offsetof(LineRecord, Name);
    text[offsetof(ShortStr, len)] = static_cast<char>(name.size());
    std::memcpy(text + offsetof(ShortStr, text), name.data(), name.size());
    rec[offsetof(LineRecord, HoursFlag)] = l.hours ? 1 : 0;
    put_stamp(rec + offsetof(LineRecord, From), l.from);
    put_stamp(rec + offsetof(LineRecord, To), l.to);
    put16(rec + offsetof(LineRecord, LineNumber), l.number);
    bytes.append(rec, sizeof rec);
  }
  // The file is opened only once all records are built; with no lines it is created empty.
  LineFile f(path);
  f.raw(bytes);
  f.finish();
}

}  // namespace datafiles
