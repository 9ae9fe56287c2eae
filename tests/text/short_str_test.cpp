/*
 * Checks that ShortStr clips growth at 255 characters, that copy_short agrees with memmove, and
 * that padding, cutting and upper-casing give exact text.
 */
#include "text/short_str.h"

#include <gtest/gtest.h>

#include <string>

namespace dodove {
namespace {

TEST(ShortStr, EveryGrowthIsCutAt255) {
  ShortStr s(std::string(300, 'a'));
  EXPECT_EQ(s.size(), 255);
  s.append("b").push('c').repeat('d', 10);
  EXPECT_EQ(s.size(), 255);
  EXPECT_EQ(s.back(), 'a');

  ShortStr t(std::string(250, 'x'));
  // 250 + 10 overshoots by five, so the last five x's fall off while the inserted digits stay
  // whole.
  t.insert(0, "0123456789");
  EXPECT_EQ(t.size(), 255);
  EXPECT_EQ(t.view().substr(0, 10), "0123456789");
  EXPECT_EQ(t.back(), 'x');

  ShortStr u("abc");
  // The fill takes the 254 places after 'a', pushing "bc" out.
  u.insert_repeat(1, ' ', 1000);
  EXPECT_EQ(u.size(), 255);
  EXPECT_EQ(u.at(0), 'a');
  EXPECT_EQ(u.back(), ' ');
}

TEST(ShortStr, ShortCopiesMatchMemmoveAtEverySizeAndOverlap) {
  // copy_short picks its way by size (1-3, 4-7, 8-15, 16-32, more); each
  // edge, copied apart and overlapping either way, must move what memmove
  // does.
  for (size_t n = 0; n <= 255; ++n)
    for (int shift : {-260, -64, -5, -1, 1, 5, 64, 260}) {
      // Offsets run from 270 - 260 = 10 up to 270 + 260 + 255 = 785, inside 800.
      char want[800], got[800];
      for (int i = 0; i < 800; ++i) want[i] = got[i] = static_cast<char>(i * 7 + 1);
      std::memmove(want + 270 + shift, want + 270, n);
      copy_short(got + 270 + shift, got + 270, n);
      // Comparing whole buffers also catches stray writes outside the destination.
      ASSERT_EQ(std::string(want, 800), std::string(got, 800)) << n << " " << shift;
    }
}

TEST(ShortStr, PaddingAndFolding) {
  ShortStr s("ab");
  // Padding a copy keeps s as "ab" for the next checks; the argument is total width.
  EXPECT_EQ(std::string(ShortStr(s).pad_left(4).view()), "  ab");
  EXPECT_EQ(std::string(ShortStr(s).pad_right(4).view()), "ab  ");
  EXPECT_EQ(std::string(ShortStr(s).pad_left(1).view()), "ab");
  EXPECT_EQ(std::string(ShortStr("abcdef").fit(3).view()), "abc");
  EXPECT_EQ(std::string(fold_upper("intVline\x82z").view()), "INTVLINE\x82Z");
}

}  // namespace
}  // namespace dodove
