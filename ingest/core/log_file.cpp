#include "log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "os_file.h"

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace ingest {

namespace {

constexpr size_t kChunk = LogFile::kBufferSize / 4;

gzFile gz(void* p) {
  return static_cast<gzFile>(p);
}

// zlib reads a plain file straight into the caller's buffer when asked for
// twice its own buffer or more, as the log's chunks are.
void* open_gz(const std::string& path) {
#if defined(_WIN32)
  gzFile f = gzopen_w(os::wide(path).c_str(), "rb");
#else
  gzFile f = gzopen(path.c_str(), "rb");
#endif
  if (f) gzbuffer(f, 64 * 1024);
  return f;
}

// gzread: up to size bytes, 0 at the end, where ended is set and damaged
// tells a compressed stream cut short or broken.
size_t read_gz(void* f, char* to, size_t size, bool& ended, bool& damaged, const std::string& what,
               const std::string& path) {
  int n = gzread(gz(f), to, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
  if (n > 0) return static_cast<size_t>(n);
  int read_errno = errno;
  int err = Z_OK;
  gzerror(gz(f), &err);
  // The file itself could not be read (a folder, an I/O error): nothing
  // was read, which is not a file cut short.
  if (err == Z_ERRNO)
    throw std::runtime_error("cannot read " + what + " " + path + ": " + std::strerror(read_errno));
  if (n < 0 || (err != Z_OK && err != Z_STREAM_END)) damaged = true;
  ended = true;
  return 0;
}

// Reads and writes at an offset of a file, whole or not at all (short
// only at the end of what is there).
#if defined(_WIN32)
int64_t read_at(int fd, char* to, size_t size, uint64_t at) {
  if (_lseeki64(fd, static_cast<int64_t>(at), SEEK_SET) < 0) return -1;
  return _read(fd, to, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}
bool write_at(int fd, const char* from, size_t size, uint64_t at) {
  if (_lseeki64(fd, static_cast<int64_t>(at), SEEK_SET) < 0) return false;
  for (size_t done = 0; done < size;) {
    int n = _write(fd, from + done, static_cast<unsigned>(std::min<size_t>(size - done, 1u << 30)));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
#else
int64_t read_at(int fd, char* to, size_t size, uint64_t at) {
  ssize_t n;
  while ((n = ::pread(fd, to, size, static_cast<off_t>(at))) < 0 && errno == EINTR) {
  }
  return n;
}
bool write_at(int fd, const char* from, size_t size, uint64_t at) {
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(fd, from + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
#endif

// A new file of our own in the temporary folder that no other process can
// open and that is gone when closed (or when the process ends, however it
// ends): where the platform has them, one without a name at all.
int unnamed_temporary_file(std::string& folder) {
  folder = os::utf8(std::filesystem::temp_directory_path());
  return os::unnamed_file(folder, "dodove-copy-");
}

// A path that names a pipe, a FIFO or a socket: what is read from it is
// gone.
bool read_only_once(const std::string& path) {
#if defined(_WIN32)
  struct _stat64 st;
  return _wstat64(os::wide(path).c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFIFO;
#else
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
#endif
}

ReadOnce* active_scope = nullptr;

}  // namespace

// A pipe read once: its stream, and the copy of what was read from it.
struct Spool {
  std::string path;
  void* live = nullptr;  // the pipe's stream, plain or gzip
  int copy = -1;         // the plain bytes read from it, the first `size` of them
  std::string folder;    // the copy's, for messages
  uint64_t size = 0;
  bool ended = false, damaged = false;

  ~Spool() {
    if (live) gzclose(gz(live));
#if defined(_WIN32)
    if (copy >= 0) _close(copy);
#else
    if (copy >= 0) ::close(copy);
#endif
  }
};

ReadOnce::ReadOnce() : outer_(active_scope) {
  active_scope = this;
}

ReadOnce::~ReadOnce() {
  active_scope = outer_;
  for (Spool* s : spools_) delete s;
}

Spool* ReadOnce::spool_of(const std::string& path) {
  ReadOnce* scope = active_scope;
  if (!scope) return nullptr;
  for (Spool* s : scope->spools_)
    if (s->path == path) return s;
  if (!read_only_once(path)) return nullptr;
  auto s = std::make_unique<Spool>();
  s->path = path;
  s->copy = unnamed_temporary_file(s->folder);
  if (s->copy < 0)
    throw std::runtime_error("cannot read " + path +
                             ": it can be read only once, and no copy of it can be made in " +
                             s->folder + ": " + std::strerror(errno));
  s->live = open_gz(path);
  if (!s->live) return nullptr;
  scope->spools_.push_back(s.get());
  return s.release();
}

InputFile::~InputFile() {
  if (gz_) gzclose(gz(gz_));
}

bool InputFile::open(const std::string& path) {
  path_ = path;
  spool_ = ReadOnce::spool_of(path);
  if (spool_) return true;
  gz_ = open_gz(path);
  return gz_ != nullptr;
}

size_t InputFile::read(char* to, size_t size) {
  if (eof_ || size == 0) return 0;
  if (!spool_) {
    size_t n = read_gz(gz_, to, size, eof_, damaged_, what_, path_);
    return n;
  }
  Spool& s = *spool_;
  if (at_ < s.size) {
    int64_t n =
        read_at(s.copy, to, static_cast<size_t>(std::min<uint64_t>(size, s.size - at_)), at_);
    if (n <= 0)
      throw std::runtime_error("cannot read the copy of " + what_ + " " + path_ + " in " +
                               s.folder + ": " + (n < 0 ? std::strerror(errno) : "it ends early"));
    at_ += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
  }
  if (s.ended) {
    eof_ = true;
    return 0;
  }
  size_t n = read_gz(s.live, to, size, s.ended, s.damaged, what_, path_);
  if (n == 0) {
    eof_ = true;
    return 0;
  }
  if (!write_at(s.copy, to, n, s.size))
    throw std::runtime_error("cannot read " + what_ + " " + path_ +
                             ": it can be read only once, and its copy in " + s.folder +
                             " cannot be written: " + std::strerror(errno));
  s.size += n;
  at_ += n;
  return n;
}

bool InputFile::damaged() const {
  return spool_ ? spool_->damaged : damaged_;
}

bool InputFile::plain() const {
  return !spool_ && gz_ && gzdirect(gz(gz_));
}

uint64_t InputFile::skip(uint64_t n) {
  if (plain()) {
    // The caller knows the plain file's size; a seek reads nothing.
    z_off_t at = gzseek(gz(gz_), static_cast<z_off_t>(n), SEEK_SET);
    if (at < 0) throw std::runtime_error("cannot read " + what_ + " " + path_);
    return static_cast<uint64_t>(at);
  }
  std::vector<char> scratch(kChunk);
  uint64_t done = 0;
  while (done < n) {
    size_t got = read(scratch.data(), static_cast<size_t>(std::min<uint64_t>(n - done, kChunk)));
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Line ends are found once per filled buffer, a bit per byte, and each
// line then takes the next bit: no search per line.
void LogFile::mark() {
  const char* b = buf_.data();
  size_t w = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; (w + 1) * 64 <= end_; ++w) {
    uint64_t m = 0;
    for (int k = 0; k < 64; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + w * 64 + k));
      m |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
           << k;
    }
    marks_[w] = m;
  }
#endif
  for (; w * 64 < end_; ++w) {
    uint64_t m = 0;
    for (size_t k = 0; k < 64 && w * 64 + k < end_; ++k)
      m |= static_cast<uint64_t>(b[w * 64 + k] == '\n') << k;
    marks_[w] = m;
  }
}

LogFile::LogFile() : in_("the log"), buf_(kBufferSize), marks_(kBufferSize / 64) {}

LogFile::~LogFile() = default;

bool LogFile::open(const std::string& path) {
  return in_.open(path);
}

bool LogFile::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  // A part of the buffer at a time, which is still in the cache when its
  // lines are read; the whole buffer for a line that needs it.
  size_t n = in_.read(buf_.data() + end_, std::min(buf_.size() - end_, kChunk));
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  mark();
  words_ = (end_ + 63) / 64;
  word_ = 0;
  bits_ = marks_[0];
  return true;
}

bool LogFile::advance() {
  for (;;) {
    while (++word_ < words_)
      if ((bits_ = marks_[word_]) != 0) return true;
    if (pos_ == 0 && end_ == buf_.size()) {
      // No line end in a full buffer: drop what is there up to the next one.
      skipping_ = true;
      skipped_ += end_;
      base_ += end_;
      end_ = 0;
      if (skipped_ >= kLongestSkip) {
        // next() says so before it reads on; the marks left are none.
        words_ = word_ = 0;
        bits_ = 0;
        return true;
      }
    }
    if (!fill()) return false;
    if (bits_ != 0) return true;
  }
}

LogFile::Result LogFile::last(std::string_view& line) {
  bool skipped = skipping_;
  skipping_ = false;
  if (pos_ == end_) return skipped ? kTooLong : kEnd;
  size_t len = end_ - pos_;
  const char* from = buf_.data() + pos_;
  pos_ = end_;
  if (skipped) return kTooLong;
  if (from[len - 1] == '\r') --len;
  line = std::string_view(from, len);
  return kLine;
}

bool file_date(const std::string& path, int& year, int& month, int& day) {
  std::error_code ec;
  auto ft = std::filesystem::last_write_time(os::path(path), ec);
  if (ec) return false;
  // The file clock's epoch differs between platforms; step over by "now".
  auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      ft - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
  std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
#if defined(_WIN32)
  if (localtime_s(&tm, &t) != 0) return false;
#else
  if (!localtime_r(&t, &tm)) return false;
#endif
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
  return true;
}

}  // namespace ingest
