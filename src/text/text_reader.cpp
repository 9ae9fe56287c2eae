#include "text/text_reader.h"

#include <cstring>

#include "text/format.h"
#include "text/path.h"

namespace dodove {

bool TextFileReader::open(const ShortStr& path) {
  close();
  PathBuf p;
  if (!to_path(path, p)) return false;
  h_ = platform::open_read(p.c_str());
  eof_ = false;
  pos_ = end_ = 0;
  return is_open();
}

void TextFileReader::close() {
  if (is_open()) platform::close(h_);
  h_ = platform::kNoHandle;
  pos_ = end_ = 0;
}

bool TextFileReader::fill() {
  if (eof_ || !is_open()) return false;
  long n = platform::read(h_, buf_, kBufSize);
  if (n <= 0) {
    // A read error ends the file like its end does.
    if (n < 0) read_failed_ = true;
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<int>(n);
  if (auto mark = static_cast<const uint8_t*>(std::memchr(buf_, 26, static_cast<size_t>(n)))) {
    end_ = static_cast<int>(mark - buf_);
    eof_ = true;
  }
  return end_ > 0;
}

bool TextFileReader::at_end() {
  for (;;) {
    if (pos_ == end_ && !fill()) return true;
    while (pos_ < end_ && buf_[pos_] <= 32) ++pos_;
    if (pos_ < end_) return false;
  }
}

void TextFileReader::skip_rest_of_line() {
  for (;;) {
    if (pos_ == end_ && !fill()) return;
    auto cr =
        static_cast<const uint8_t*>(std::memchr(buf_ + pos_, 13, static_cast<size_t>(end_ - pos_)));
    if (!cr) {
      pos_ = end_;
      continue;
    }
    pos_ = static_cast<int>(cr - buf_) + 1;
    if (peek() == 10) ++pos_;
    return;
  }
}

int32_t TextFileReader::read_int_general(bool* valid) {
  if (valid) *valid = false;
  if (at_end()) return 0;
  char tok[32];
  int n = 0;
  for (;;) {
    const uint8_t* p = buf_ + pos_;
    const uint8_t* e = buf_ + end_;
    while (p < e && n < 32 && *p > 32) tok[n++] = static_cast<char>(*p++);
    pos_ = static_cast<int>(p - buf_);
    if (p < e || n == 32 || !fill()) break;
  }
  skip_rest_of_line();
  auto v = parse_int(std::string_view(tok, static_cast<size_t>(n)));
  if (valid) *valid = v.has_value();
  return v.value_or(0);
}

void TextFileReader::read_line_general(ShortStr& out) {
  out.clear();
  for (;;) {
    if (pos_ == end_ && !fill()) return;
    // The run up to a CR within the buffer, taken at once (the part past
    // 255 characters is dropped by the append).
    const uint8_t* p = buf_ + pos_;
    const uint8_t* e = buf_ + end_;
    auto q = static_cast<const uint8_t*>(std::memchr(p, 13, static_cast<size_t>(e - p)));
    if (!q) q = e;
    out.append(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p)));
    pos_ = static_cast<int>(q - buf_);
    if (q == e) continue;
    ++pos_;
    if (peek() == 10) ++pos_;
    return;
  }
}

}  // namespace dodove
