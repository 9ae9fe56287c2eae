// Alignment on the 80-column page and the writers to a host's file handle.
#pragma once

#include <string_view>

#include "platform/file_io.h"
#include "text/decimal.h"
#include "text/short_str.h"

namespace dodove {

// Round(n / 2), ties to even, in integers: one per line written.
inline int half_even(int n) {
  int h = n >> 1;  // floor, for negative n too
  return (n & 1) && (h & 1) ? h + 1 : h;
}

// Blanks a centred line of length n gets in front: 40 - Round(n / 2), at
// least 0. Ties round to even, so odd lengths do not all sit alike.
inline int centre_offset(int n) {
  int k = 40 - half_even(n);
  return k > 0 ? k : 0;
}

// s with blanks in front until it is at least w long.
inline ShortStr pad_left_to(std::string_view s, int w) {
  ShortStr r(s);
  r.pad_left(w);
  return r;
}

// s centred in w columns: Round(w / 2) - Round(length / 2) blanks in front,
// then blanks behind up to w.
inline ShortStr centre_in(std::string_view s, int w) {
  ShortStr r(s);
  if (r.size() >= w) return r;
  int64_t k = round_even(static_cast<long double>(w) / 2) -
              round_even(static_cast<long double>(r.size()) / 2);
  r.insert_repeat(0, ' ', k);
  r.pad_right(w);
  return r;
}

// The line and CR LF in one write to the handle; the result is not examined.
void handle_write(platform::Handle h, std::string_view s);
inline void handle_write_right(platform::Handle h, std::string_view s) {
  handle_write(h, pad_left_to(s, 79));
}
inline void handle_write_centred(platform::Handle h, std::string_view s) {
  handle_write(h, centre_in(s, 79));
}

}  // namespace dodove
