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
  t.insert(0, "0123456789");
  EXPECT_EQ(t.size(), 255);
  EXPECT_EQ(t.view().substr(0, 10), "0123456789");
  EXPECT_EQ(t.back(), 'x');

  ShortStr u("abc");
  u.insert_repeat(1, ' ', 1000);
  EXPECT_EQ(u.size(), 255);
  EXPECT_EQ(u.at(0), 'a');
  EXPECT_EQ(u.back(), ' ');
}

TEST(ShortStr, PaddingAndFolding) {
  ShortStr s("ab");
  EXPECT_EQ(std::string(ShortStr(s).pad_left(4).view()), "  ab");
  EXPECT_EQ(std::string(ShortStr(s).pad_right(4).view()), "ab  ");
  EXPECT_EQ(std::string(ShortStr(s).pad_left(1).view()), "ab");
  EXPECT_EQ(std::string(ShortStr("abcdef").fit(3).view()), "abc");
  EXPECT_EQ(std::string(fold_upper("intVline\x82z").view()), "INTVLINE\x82Z");
}

}  // namespace
}  // namespace dodove
