/*
 * Checks that os::shown writes newline, return and tab as letter escapes, other control bytes as
 * two hex digits, and keeps backslashes and UTF-8.
 */
#include "os_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Shown, EscapesControlCharactersOnly) {
  struct Case {
    std::string text, shown;
  };
  // The NUL case passes its length, 7, because a string made from the bare literal would stop at
  // "nul".
  const Case cases[] = {
      {"C:\\binkd\\binkd.log", "C:\\binkd\\binkd.log"},  // backslashes stay
      {"C:\\cfg\\binkd\nodes.inc", "C:\\cfg\\binkd\\nodes.inc"},
      {"a\rb\tc", "a\\rb\\tc"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"Fido J\xc3\xbcrgen \xd0\xa4\xd0\xb8\xd0\xb4\xd0\xbe",
       "Fido J\xc3\xbcrgen \xd0\xa4\xd0\xb8\xd0\xb4\xd0\xbe"},  // UTF-8 as it is
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(os::shown(c.text), c.shown) << c.shown;
}

}  // namespace
