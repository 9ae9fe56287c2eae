// A string of at most 255 bytes, the one text type of the library.
// Every append or insert that would pass 255 bytes is cut at 255, exactly
// as the reports expect their long lines and cells to be cut.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dodove {

namespace detail {
// Two overlapping copies of N bytes cover any 2N >= n >= N: both loaded
// before either is stored, so the ranges may overlap.
template <size_t N>
inline void copy_two_blocks(char* d, const char* s, size_t n) {
  char a[N], b[N];
  std::memcpy(a, s, N);
  std::memcpy(b, s + n - N, N);
  std::memcpy(d, a, N);
  std::memcpy(d + n - N, b, N);
}
}  // namespace detail

// Copies n bytes (at most 255; the ranges may overlap). Up to 32 bytes, the
// size of nearly every cell and field, go as two overlapping fixed-size
// copies: a variable-length memcpy is expanded into a string instruction
// whose start-up costs more than the short copy itself.
inline void copy_short(char* d, const char* s, size_t n) {
  if (n > 32) {
    std::memmove(d, s, n);
  } else if (n >= 16) {
    detail::copy_two_blocks<16>(d, s, n);
  } else if (n >= 8) {
    detail::copy_two_blocks<8>(d, s, n);
  } else if (n >= 4) {
    detail::copy_two_blocks<4>(d, s, n);
  } else if (n > 0) {
    const char first = s[0], middle = s[n / 2], last = s[n - 1];
    d[0] = first;
    d[n / 2] = middle;
    d[n - 1] = last;
  }
}

class ShortStr {
 public:
  static constexpr int kMax = 255;
  static constexpr int npos = -1;

  ShortStr() = default;
  ShortStr(std::string_view s) { assign(s); }  // NOLINT: implicit by design
  // Copies carry the text only, not all 255 bytes: cells and lines are
  // copied on every row.
  ShortStr(const ShortStr& o) : len_(o.len_) { copy_short(buf_, o.buf_, len_); }
  ShortStr& operator=(const ShortStr& o) {
    len_ = o.len_;
    copy_short(buf_, o.buf_, len_);
    return *this;
  }

  int size() const { return len_; }
  bool empty() const { return len_ == 0; }
  const char* data() const { return buf_; }
  std::string_view view() const { return {buf_, len_}; }
  operator std::string_view() const { return view(); }  // NOLINT

  uint8_t at(int i) const { return static_cast<uint8_t>(buf_[i]); }
  void set(int i, uint8_t c) { buf_[i] = static_cast<char>(c); }
  uint8_t back() const { return at(len_ - 1); }
  void set_back(uint8_t c) { set(len_ - 1, c); }

  void clear() { len_ = 0; }
  void assign(std::string_view s) {
    len_ = static_cast<uint8_t>(std::min<size_t>(s.size(), kMax));
    copy_short(buf_, s.data(), len_);
  }
  // assign(s) where at least 32 bytes can be read from s.data() on (a line
  // in a reader's buffer): a text of up to 32 bytes is a fixed-size copy.
  void assign_readable(std::string_view s) {
    if (s.size() > 32) return assign(s);
    // (16 bytes where that is all: the 32-bit build copies four at a time.)
    if (s.size() <= 16)
      std::memcpy(buf_, s.data(), 16);
    else
      std::memcpy(buf_, s.data(), 32);
    len_ = static_cast<uint8_t>(s.size());
  }
  // Sets the length directly (bytes past the old end keep what they held).
  void resize(int n) { len_ = static_cast<uint8_t>(std::clamp(n, 0, kMax)); }
  void truncate(int n) {
    if (n < len_) len_ = static_cast<uint8_t>(std::max(n, 0));
  }

  ShortStr& append(std::string_view s) {
    int n = std::min<int>(static_cast<int>(s.size()), kMax - len_);
    if (n > 0) copy_short(buf_ + len_, s.data(), static_cast<size_t>(n));
    len_ = static_cast<uint8_t>(len_ + std::max(n, 0));
    return *this;
  }
  ShortStr& push(uint8_t c) {
    if (len_ < kMax) buf_[len_++] = static_cast<char>(c);
    return *this;
  }
  // Appends c n times (nothing when n <= 0), cut at 255.
  ShortStr& repeat(uint8_t c, int64_t n) {
    int64_t room = kMax - len_;
    int k = static_cast<int>(std::clamp<int64_t>(n, 0, room));
    // The few blanks of a cell's padding: a fixed 16 bytes are set where
    // they fit (those past the new length are not part of the text), as a
    // variable-length memset is expanded into a slow string instruction.
    if (k <= 16 && room >= 16)
      std::memset(buf_ + len_, c, 16);
    else
      std::memset(buf_ + len_, c, static_cast<size_t>(k));
    len_ = static_cast<uint8_t>(len_ + k);
    return *this;
  }
  // Blanks at the end until the length is at least n.
  ShortStr& pad_right(int n) { return repeat(' ', n - len_); }
  // Exactly n long: padded with blanks or cut.
  ShortStr& fit(int n) {
    truncate(n);
    return pad_right(n);
  }

  // Inserts s before 0-based position pos (clamped to the end); the result is cut at 255.
  ShortStr& insert(int pos, std::string_view s) {
    pos = std::clamp(pos, 0, static_cast<int>(len_));
    int ins = std::min<int>(static_cast<int>(s.size()), kMax - pos);
    int tail = std::min(len_ - pos, kMax - pos - ins);
    std::memmove(buf_ + pos + ins, buf_ + pos, static_cast<size_t>(tail));
    if (ins > 0) std::memcpy(buf_ + pos, s.data(), static_cast<size_t>(ins));
    len_ = static_cast<uint8_t>(pos + ins + tail);
    return *this;
  }
  // Inserts c n times before pos.
  ShortStr& insert_repeat(int pos, uint8_t c, int64_t n);
  // Blanks in front until the length is at least n.
  ShortStr& pad_left(int n) { return insert_repeat(0, ' ', n - len_); }

  // Removes up to n bytes from 0-based position pos.
  ShortStr& erase(int pos, int n) {
    if (pos < 0 || pos >= len_ || n <= 0) return *this;
    n = std::min(n, len_ - pos);
    std::memmove(buf_ + pos, buf_ + pos + n, static_cast<size_t>(len_ - pos - n));
    len_ = static_cast<uint8_t>(len_ - n);
    return *this;
  }

  // 0-based position of the first s at or after from, or npos.
  int find(std::string_view s, int from = 0) const {
    size_t p = view().find(s, static_cast<size_t>(std::max(from, 0)));
    return p == std::string_view::npos ? npos : static_cast<int>(p);
  }
  int find(uint8_t c, int from = 0) const {
    for (int i = std::max(from, 0); i < len_; ++i)
      if (at(i) == c) return i;
    return npos;
  }

  friend bool operator==(const ShortStr& a, const ShortStr& b) { return a.view() == b.view(); }

 private:
  uint8_t len_ = 0;
  char buf_[kMax];
};

inline ShortStr& ShortStr::insert_repeat(int pos, uint8_t c, int64_t n) {
  // As insert() of n copies of c, without making them first.
  if (n <= 0) return *this;
  pos = std::clamp(pos, 0, static_cast<int>(len_));
  int ins = static_cast<int>(std::min<int64_t>(n, kMax - pos));
  int tail = std::min(len_ - pos, kMax - pos - ins);
  std::memmove(buf_ + pos + ins, buf_ + pos, static_cast<size_t>(tail));
  std::memset(buf_ + pos, c, static_cast<size_t>(ins));
  len_ = static_cast<uint8_t>(pos + ins + tail);
  return *this;
}

// Upper-case copy, folding only the letters a to z.
inline ShortStr fold_upper(std::string_view s) {
  ShortStr r(s);
  for (int i = 0; i < r.size(); ++i)
    if (r.at(i) >= 'a' && r.at(i) <= 'z') r.set(i, static_cast<uint8_t>(r.at(i) - 32));
  return r;
}

}  // namespace dodove
