#include "log_file.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace ingest {

namespace {

constexpr size_t kChunk = 256 * 1024;

gzFile gz(void* p) {
  return static_cast<gzFile>(p);
}

}  // namespace

InputFile::~InputFile() {
  if (gz_) gzclose(gz(gz_));
}

bool InputFile::open(const std::string& path) {
  path_ = path;
  gz_ = gzopen(path.c_str(), "rb");
  if (!gz_) return false;
  // zlib reads a plain file straight into the caller's buffer when asked
  // for twice its own buffer or more, as the log's chunks are.
  gzbuffer(gz(gz_), 64 * 1024);
  return true;
}

size_t InputFile::read(char* to, size_t size) {
  if (eof_ || size == 0) return 0;
  int n = gzread(gz(gz_), to, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
  if (n <= 0) {
    int read_errno = errno;
    int err = Z_OK;
    gzerror(gz(gz_), &err);
    // The file itself could not be read (a folder, an I/O error): nothing
    // was read, which is not a file cut short.
    if (err == Z_ERRNO)
      throw std::runtime_error("cannot read " + what_ + " " + path_ + ": " +
                               std::strerror(read_errno));
    if (n < 0 || (err != Z_OK && err != Z_STREAM_END)) damaged_ = true;
    eof_ = true;
    return 0;
  }
  return static_cast<size_t>(n);
}

uint64_t InputFile::skip(uint64_t n) {
  if (gzdirect(gz(gz_))) {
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
      base_ += end_;
      end_ = 0;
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
  auto ft = std::filesystem::last_write_time(path, ec);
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
