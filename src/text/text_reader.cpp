#include "text/text_reader.h"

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
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<int>(n);
  return true;
}

bool TextFileReader::at_end() {
  for (;;) {
    int c = peek();
    if (c < 0) return true;
    if (c > 32) return false;
    ++pos_;
  }
}

void TextFileReader::skip_rest_of_line() {
  for (;;) {
    int c = peek();
    if (c < 0) return;
    ++pos_;
    if (c == 13) {
      if (peek() == 10) ++pos_;
      return;
    }
  }
}

int32_t TextFileReader::read_int(bool* valid) {
  if (valid) *valid = false;
  if (at_end()) return 0;
  char tok[32];
  int n = 0;
  for (int c = peek(); c > 32 && n < 32; c = peek()) {
    tok[n++] = static_cast<char>(c);
    ++pos_;
  }
  skip_rest_of_line();
  auto v = parse_int(std::string_view(tok, static_cast<size_t>(n)));
  if (valid) *valid = v.has_value();
  return v.value_or(0);
}

void TextFileReader::read_line(ShortStr& out) {
  out.clear();
  for (;;) {
    int c = peek();
    if (c < 0) return;
    if (c == 13) {
      ++pos_;
      if (peek() == 10) ++pos_;
      return;
    }
    ++pos_;
    out.push(static_cast<uint8_t>(c));
  }
}

}  // namespace dodove
