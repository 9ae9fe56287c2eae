// The one reader of the library's text files (data files, the frame file,
// the template file), through a 64 KiB buffer.
//
// A line ends at CR; a LF right after the CR belongs to the line end, a LF
// alone is an ordinary character. A byte 26 is the end of the file.
//
// Each filled buffer is scanned once (SSE2 where the processor has it): the
// first byte 26 ends it, and every CR before that is marked in a bit map, so
// that finding a line's end is a shift and a bit scan, not a search per line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/file_io.h"
#include "text/short_str.h"

namespace dodove {

// The value of the 1 to 7 decimal digits p begins with, found and added up
// eight bytes at a time (p must have 8 readable bytes); *n is their count,
// 0 when p does not begin with a digit or begins with eight of them.
inline int32_t leading_digits8(const uint8_t* p, int* n) {
  *n = 0;
  if constexpr (std::endian::native != std::endian::little) return 0;
  uint64_t w;
  std::memcpy(&w, p, 8);                       // the first byte is the lowest
  const uint64_t d = w ^ 0x3030303030303030u;  // digits become 0 to 9, nothing else does
  // The top bit of every byte that is not 0 to 9 (the byte masked to 7 bits
  // so that adding 118 cannot carry into the next one).
  const uint64_t not_digit =
      (((d & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | d) & 0x8080808080808080u;
  if (not_digit == 0) return 0;
  const int count = std::countr_zero(not_digit) / 8;
  if (count == 0) return 0;
  *n = count;
  // The digits moved to the end of the eight, zeros (leading zeros) in
  // front; then pairs, fours and the eight are summed by multiplying.
  uint64_t v = d << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFu) * 0x000F424000000064u) +
       (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
      32;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// A line within the reader's buffer: its bytes up to its CR.
struct LineSpan {
  const uint8_t* p;
  int size;
  std::string_view view() const {
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(size)};
  }
};

// The lines of a record that peek_lines found whole in the reader's
// buffer, each ending in CR LF: what read_line would give of each (before
// its cut at 255), valid until the next read. At least 32 bytes from each
// line's start on can be read.
template <int N>
struct RecordLines {
  const uint8_t* buf;
  int start;  // the first line's position in buf
  int cr[N];  // each line's CR
  LineSpan operator[](int i) const {
    const int from = i == 0 ? start : cr[i - 1] + 2;
    return {buf + from, cr[i] - from};
  }
};

// The value of a line of 1 to 9 plain digits, as read_int reads such a
// line; false for any other line. At least 8 bytes from the line's start
// on can be read (peek_lines gives 32).
//
// The digits are taken eight bytes at a time where words are 64-bit, four
// at a time where they are 32-bit (the DLL), each way without a branch on
// the number's length beyond the choice of its words; every way is held to
// the others and to a plain loop in the tests.
namespace detail {

// Bytes at p: the last k of four (1 to 4 of them) as digits 0 to 9.
inline bool four_digits(const uint8_t* p, int k, uint32_t* value) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  // The digits moved to the top of the word (the first the lowest byte),
  // zeros (leading zeros) below; a byte over 127 shows in d's top bits, and
  // those of 0 to 127 cannot carry into the next byte.
  const uint32_t d = (w ^ 0x30303030u) << (8 * (4 - k));
  if (((d + 0x76767676u) | d) & 0x80808080u) return false;
  const uint32_t pairs = d * 10 + (d >> 8);  // bytes 0 and 2: the two pairs
  *value = (pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF);
  return true;
}

// The same eight at a time.
inline bool eight_digits_in(const uint8_t* p, int k, uint32_t* value) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  const uint64_t d = (w ^ 0x3030303030303030u) << (8 * (8 - k));
  if (((d + 0x7676767676767676u) | d) & 0x8080808080808080u) return false;
  uint64_t v = d * 10 + (d >> 8);
  v = (((v & 0x000000FF000000FFu) * 0x000F424000000064u) +
       (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
      32;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace detail

enum class DigitWords { kEight, kFour, kOne };

template <DigitWords kWords = (sizeof(void*) >= 8 ? DigitWords::kEight : DigitWords::kFour)>
inline bool plain_int(const LineSpan& line, int32_t* value) {
  const uint8_t* p = line.p;
  const int n = line.size;
  // A "0" line, the commonest of all, takes one compare.
  if (n == 1) {
    const unsigned d = static_cast<unsigned>(p[0] - '0');
    *value = static_cast<int32_t>(d);
    return d < 10;
  }
  if (n < 1 || n > 9) return false;
  if constexpr (kWords == DigitWords::kOne || std::endian::native != std::endian::little) {
    int32_t v = 0;
    for (int i = 0; i < n; ++i) {
      const unsigned d = static_cast<unsigned>(p[i] - '0');
      if (d > 9) return false;
      v = v * 10 + static_cast<int32_t>(d);
    }
    *value = v;
    return true;
  } else {
    // Nine digits: the first, then the eight.
    uint32_t first = 0;
    if (n == 9) {
      first = static_cast<uint32_t>(p[0] - '0');
      if (first > 9) return false;
      ++p;
    }
    const int k = n == 9 ? 8 : n;
    uint32_t v;
    if constexpr (kWords == DigitWords::kEight) {
      if (!detail::eight_digits_in(p, k, &v)) return false;
    } else {
      uint32_t high = 0, low;
      if (k <= 4) {
        if (!detail::four_digits(p, k, &low)) return false;
      } else if (!detail::four_digits(p, k - 4, &high) ||
                 !detail::four_digits(p + k - 4, 4, &low)) {
        return false;
      }
      v = high * 10000 + low;
    }
    *value = static_cast<int32_t>(first * 100000000 + v);
    return true;
  }
}

// Whether an integer line read by read_int takes just this line: it does
// when its first byte is over 32 (otherwise the blanks and line ends in
// front are passed over and the number may come from a later line).
inline bool int_on_its_line(const LineSpan& line) {
  return line.size > 0 && line.p[0] > 32;
}

class TextFileReader {
 public:
  TextFileReader() { marks_[kMarkWords] = ~MarkWord{0}; }
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  ~TextFileReader() { close(); }

  // Opens an existing file; false when it cannot be opened.
  bool open(const ShortStr& path);
  bool is_open() const { return h_ != platform::kNoHandle; }
  void close();
  // True once a read has failed, whichever file was open then: the file
  // ends there as at its end, and a report that reads its file twice sees
  // a failure of either pass.
  bool read_failed() const { return read_failed_; }

  // Skips every byte of value 32 or less; true when the file has ended
  // (its end or a byte 26). The record loop's end test; inline for the
  // usual case, a record starting right where the last one ended.
  bool at_end() {
    if (pos_ < end_ && buf_[pos_] > 32) return false;
    return skip_to_record();
  }

  // An integer line: bytes of 32 or less are skipped (line ends too), the
  // number is the run up to the next such byte, at most 32 characters, and
  // the rest of its line is skipped. 0 at the end of the file; *valid tells
  // whether the run read as an integer (it counts 0 when not).
  int32_t read_int(bool* valid = nullptr) {
    // Nearly every number line is a few plain digits and CR LF, all within
    // the buffer: then nothing is skipped in front, the run is those digits
    // (the CR after them ends it), parse_int reads up to nine plain digits as
    // exactly this value, and the rest of the line is the CR LF. Anything
    // else (blanks, a sign, hex, ten digits, trailing text, the buffer's
    // edge) takes the general path from the same place. Inline, so that a
    // record's reads cost no call each.
    const uint8_t* p = buf_ + pos_;
    const uint8_t* e = buf_ + end_;
    // Eight bytes at a time where 64-bit words are native; a 32-bit build
    // would make each step several, and reads digit by digit below.
    if (sizeof(void*) >= 8 && e - p >= 10) {
      int n = 0;
      int32_t v = leading_digits8(p, &n);
      if (n > 0 && p[n] == 13 && p[n + 1] == 10) {
        pos_ += n + 2;
        if (valid) *valid = true;
        return v;
      }
    }
    const uint8_t* limit = e - p > 9 ? p + 9 : e;
    const uint8_t* q = p;
    int32_t v = 0;
    while (q < limit && static_cast<uint8_t>(*q - '0') < 10) v = v * 10 + (*q++ - '0');
    if (q > p && e - q >= 2 && q[0] == 13 && q[1] == 10) {
      pos_ = static_cast<int>(q + 2 - buf_);
      if (valid) *valid = true;
      return v;
    }
    return read_int_general(valid);
  }

  // A text line of at most 255 characters; the rest of a longer line is
  // skipped. Empty at the end of the file.
  void read_line(ShortStr& out) {
    // The common case: the whole line and its CR LF within the buffer; the
    // same text (cut at 255 by assign) and the same two steps past the line
    // end as the general path takes.
    const uint8_t* p = buf_ + pos_;
    const uint8_t* e = buf_ + end_;
    const uint8_t* q = buf_ + next_cr(pos_);
    if (e - q >= 2 && q[1] == 10) {
      out.assign(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p)));
      pos_ = static_cast<int>(q + 2 - buf_);
      return;
    }
    read_line_general(out);
  }
  ShortStr read_line() {
    ShortStr s;
    read_line(s);
    return s;
  }

  // The quick way through a record: the next N lines, when all of them lie
  // within the buffer and end in CR LF (true); the reader has not moved.
  // Otherwise false: the record is read line by line. Only the lines whose
  // bit is set in kNeed are looked at (lines[i] is then valid); the others
  // are passed over by their CR alone, as they are when skipped one by one.
  template <int N, uint32_t kNeed = (uint32_t{1} << N) - 1>
  bool peek_lines(RecordLines<N>& lines) const {
    static_assert(N >= 1 && N < 32);
    // The CRs from the reader's position on, a word of marks at a time. The
    // mark at end_ (or, past it, the one that ends the map) stops every
    // search; a CR past the last one that has its next byte in the buffer
    // fails the record.
    lines.buf = buf_;
    lines.start = pos_;
    const auto p = static_cast<unsigned>(pos_);
    unsigned w = p / kMarkBits;
    MarkWord bits = marks_[w] & (~MarkWord{0} << (p % kMarkBits));
    const int last = end_ - 2;
    return [&]<int... I>(std::integer_sequence<int, I...>) {
      return ([&] {
        while (bits == 0) bits = marks_[++w];
        // A line's CR counts when the line is looked at, or the next is
        // (its start is past this CR and a LF), or it is the last.
        constexpr bool kEnd = I == N - 1 || (kNeed >> (I + 1) & 1) != 0;
        if constexpr (kEnd || (kNeed >> I & 1) != 0) {
          const int q = static_cast<int>(w * kMarkBits) + std::countr_zero(bits);
          lines.cr[I] = q;
          // The CRs come in order, so only the last is tested against the
          // buffer's end; a byte behind one past it is in the buffer's room
          // (the search ends within the map), and the record fails there.
          if constexpr (I == N - 1)
            if (q > last) return false;
          if constexpr (kEnd)
            if (buf_[q + 1] != 10) return false;
        }
        bits &= bits - 1;
        return true;
      }() && ...);
    }
    (std::make_integer_sequence<int, N>{});
  }
  // Past the lines peek_lines gave, as reading them one by one leaves the
  // reader.
  template <int N>
  void consume(const RecordLines<N>& lines) {
    pos_ = lines.cr[N - 1] + 2;
  }
  // Passes over a text line as read_line does, keeping nothing of it.
  void skip_line() {
    const uint8_t* e = buf_ + end_;
    const uint8_t* q = buf_ + next_cr(pos_);
    if (e - q >= 2 && q[1] == 10) {
      pos_ = static_cast<int>(q + 2 - buf_);
      return;
    }
    skip_rest_of_line();
  }

  // The marks of one buffer of n bytes (n rounded up to whole words of the
  // map must be readable, the bytes past n zero): bit i of marks set when
  // data[i] is a CR before the first byte 26. Returns the position of that
  // byte 26, or n when there is none. The bits from that position to the
  // end of its word are clear; words past it are not written.
  using MarkWord = std::uintptr_t;
  static constexpr int kMarkBits = static_cast<int>(sizeof(MarkWord) * 8);
  // The scans: 32 bytes a step (AVX2, 64-bit builds), 16 (SSE2), or one
  // at a time (any processor; the reference the tests hold the others to).
  enum class Scan { kBest, kScalar, kSse2, kAvx2 };
  static int mark_line_ends(const uint8_t* data, int n, MarkWord* marks, Scan scan = Scan::kBest);
  // Whether this build and processor have the scan.
  static bool has_scan(Scan scan);

 private:
#ifdef DODOVE_SMALL_BUFFERS
  // The fuzz build: every few bytes cross a buffer's edge.
  static constexpr int kBufSize = 7;
#else
  static constexpr int kBufSize = 64 * 1024;
#endif
  // The buffer in whole words of the map (the scan reads them whole) and
  // the map, with a word more for the mark at the end.
  static constexpr int kStore = (kBufSize + kMarkBits - 1) / kMarkBits * kMarkBits;
  static constexpr int kMarkWords = kStore / kMarkBits + 1;
  // The room behind the buffer: a line's first 32 bytes can be read whole,
  // and so can the byte behind any position a search for a CR gives (up to
  // the end of the map's last word).
  static constexpr int kRoom = 2 * kMarkBits + 32;

  // The position of the first CR at or after from (at most end_), or end_
  // when the buffer holds none: fill() marks end_ as well, so the search
  // needs no other bound.
  int next_cr(int from) const {
    const auto f = static_cast<unsigned>(from);
    unsigned w = f / kMarkBits;
    MarkWord bits = marks_[w] >> (f % kMarkBits);
    if (bits != 0) return from + std::countr_zero(bits);
    do bits = marks_[++w];
    while (bits == 0);
    return static_cast<int>(w * kMarkBits) + std::countr_zero(bits);
  }
  // The next byte, or -1 at the end of the file.
  int peek() {
    if (pos_ == end_ && !fill()) return -1;
    return buf_[pos_];
  }
  // Reads the next part of the file into the buffer; a byte 26 in it
  // becomes the buffer's (and the file's) end, so nothing after it is read.
  bool fill();
  bool skip_to_record();
  void skip_rest_of_line();
  int32_t read_int_general(bool* valid);
  void read_line_general(ShortStr& out);

  platform::Handle h_ = platform::kNoHandle;
  bool eof_ = false;
  bool read_failed_ = false;
  int pos_ = 0;
  int end_ = 0;
  // The mark at end_ of an empty buffer, so that next_cr stops before the
  // first fill too.
  // The map ends in a word of marks of its own, so that a search that
  // passed end_ stops within it.
  MarkWord marks_[kMarkWords + 1] = {1};
  uint8_t buf_[kStore + kRoom] = {};
};

}  // namespace dodove
