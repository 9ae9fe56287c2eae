#include "text/text_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#  include <immintrin.h>
#  define DODOVE_X86 1
#endif

#include "text/format.h"
#include "text/path.h"

namespace dodove {

namespace {

// The exact cut for a word of marks whose bytes hold a 26: the marks from
// it on cleared, its position (at most n).
int cut_word(const uint8_t* data, int base, int n, TextFileReader::MarkWord* word) {
  int i = base;
  while (data[i] != 26) ++i;
  const int bit = i - base;
  *word &= (TextFileReader::MarkWord{1} << bit) - 1;
  return std::min(i, n);
}

int mark_scalar(const uint8_t* data, int n, TextFileReader::MarkWord* marks) {
  using MarkWord = TextFileReader::MarkWord;
  constexpr int kBits = TextFileReader::kMarkBits;
  for (int base = 0, w = 0; base < n; base += kBits, ++w) {
    MarkWord m = 0, e = 0;
    for (int k = 0; k < kBits; ++k) {
      m |= static_cast<MarkWord>(data[base + k] == 13) << k;
      e |= static_cast<MarkWord>(data[base + k] == 26) << k;
    }
    marks[w] = m;
    if (e != 0) return cut_word(data, base, n, &marks[w]);
  }
  return n;
}

#ifdef DODOVE_X86
// 64 bytes a step, 16 at a time: one compare with CR to 16 bits of the
// marks; the compares with 26 are only gathered, and the word that has one
// is cut exactly. A step may read and mark past n in the 32-bit build (its
// words are 32 bytes): those bytes are in the buffer's room, and past the
// end the reader gives.
// The 32-bit DLL is built for processors that may lack SSE2, so there the
// function alone is compiled for it (its arithmetic stays on the x87 unit)
// and called only when the processor has it; its own stack is aligned, as
// the host's may not be.
#  ifdef __SSE2__
#    define DODOVE_SSE2_FN
#  else
#    define DODOVE_SSE2_FN __attribute__((target("sse2"), force_align_arg_pointer))
#  endif
DODOVE_SSE2_FN int mark_sse2(const uint8_t* data, int n, TextFileReader::MarkWord* marks) {
  using MarkWord = TextFileReader::MarkWord;
  constexpr int kBits = TextFileReader::kMarkBits;
  constexpr int kWords = 64 / kBits;  // words of marks a step of 64 bytes makes
  const __m128i cr = _mm_set1_epi8(13), eof = _mm_set1_epi8(26);
  for (int base = 0, w = 0; base < n; base += 64, w += kWords) {
    // Two 32-bit halves (the 32-bit build has no 64-bit shifts to spare).
    uint32_t half[2];
    __m128i any = _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
      const uint8_t* p = data + base + 32 * h;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      half[h] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cr))) |
                static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, cr))) << 16;
      any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi8(a, eof), _mm_cmpeq_epi8(b, eof)));
    }
    if constexpr (kWords == 2) {
      marks[w] = half[0];
      marks[w + 1] = half[1];
    } else {
      marks[w] = static_cast<MarkWord>(uint64_t{half[0]} | uint64_t{half[1]} << 32);
    }
    if (_mm_movemask_epi8(any) != 0)
      for (int j = 0; j < kWords; ++j)
        if (std::memchr(data + base + j * kBits, 26, kBits))
          return cut_word(data, base + j * kBits, n, &marks[w + j]);
  }
  return n;
}

bool has_sse2() {
#  ifdef __SSE2__
  return true;
#  else
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
  }();
  return yes;
#  endif
}

#  if defined(__x86_64__)
// 32 bytes a step, two to a word of marks; for the processors that have
// AVX2 (the 64-bit builds only: the 32-bit DLL's stack is not aligned for
// it).
#    define DODOVE_AVX2 1
__attribute__((target("avx2"))) int mark_avx2(const uint8_t* data, int n,
                                              TextFileReader::MarkWord* marks) {
  static_assert(TextFileReader::kMarkBits == 64);
  const __m256i cr = _mm256_set1_epi8(13), eof = _mm256_set1_epi8(26);
  for (int base = 0, w = 0; base < n; base += 64, ++w) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base + 32));
    marks[w] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr))) |
               uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))}
                   << 32;
    const __m256i any = _mm256_or_si256(_mm256_cmpeq_epi8(a, eof), _mm256_cmpeq_epi8(b, eof));
    if (!_mm256_testz_si256(any, any)) return cut_word(data, base, n, &marks[w]);
  }
  return n;
}

bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}
#  endif
#endif

}  // namespace

bool TextFileReader::has_scan(Scan scan) {
  switch (scan) {
    case Scan::kBest:
    case Scan::kScalar:
      return true;
    case Scan::kSse2:
#ifdef DODOVE_X86
      return has_sse2();
#else
      return false;
#endif
    case Scan::kAvx2:
#ifdef DODOVE_AVX2
      return has_avx2();
#else
      return false;
#endif
  }
  return false;
}

int TextFileReader::mark_line_ends(const uint8_t* data, int n, MarkWord* marks, Scan scan) {
  if (scan == Scan::kBest)
    scan = has_scan(Scan::kAvx2)   ? Scan::kAvx2
           : has_scan(Scan::kSse2) ? Scan::kSse2
                                   : Scan::kScalar;
  switch (scan) {
#ifdef DODOVE_AVX2
    case Scan::kAvx2:
      return mark_avx2(data, n, marks);
#endif
#ifdef DODOVE_X86
    case Scan::kSse2:
      return mark_sse2(data, n, marks);
#endif
    default:
      return mark_scalar(data, n, marks);
  }
}

bool TextFileReader::open(const ShortStr& path) {
  close();
  PathBuf p;
  if (!to_path(path, p)) return false;
  h_ = platform::open_read(p.c_str());
  eof_ = false;
  pos_ = end_ = 0;
  marks_[0] = 1;
  return is_open();
}

void TextFileReader::close() {
  if (is_open()) platform::close(h_);
  h_ = platform::kNoHandle;
  pos_ = end_ = 0;
  marks_[0] = 1;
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
  // The scan reads whole words: the rest of the last one is made blank.
  const int filled = static_cast<int>(n);
  std::memset(buf_ + filled, 0, static_cast<size_t>((kMarkBits - filled % kMarkBits) % kMarkBits));
  end_ = mark_line_ends(buf_, filled, marks_);
  if (end_ < filled) eof_ = true;
  // The mark at the end; its word is past the scanned ones when end_ falls
  // on a word's start.
  const int w = end_ / kMarkBits;
  const MarkWord bit = MarkWord{1} << (end_ % kMarkBits);
  marks_[w] = end_ % kMarkBits == 0 ? bit : marks_[w] | bit;
  return end_ > 0;
}

bool TextFileReader::skip_to_record() {
  for (;;) {
    if (pos_ == end_ && !fill()) return true;
    while (pos_ < end_ && buf_[pos_] <= 32) ++pos_;
    if (pos_ < end_) return false;
  }
}

void TextFileReader::skip_rest_of_line() {
  for (;;) {
    if (pos_ == end_ && !fill()) return;
    pos_ = next_cr(pos_);
    if (pos_ == end_) continue;
    ++pos_;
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
    const uint8_t* q = buf_ + next_cr(pos_);
    out.append(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p)));
    pos_ = static_cast<int>(q - buf_);
    if (q == e) continue;
    ++pos_;
    if (peek() == 10) ++pos_;
    return;
  }
}

}  // namespace dodove
