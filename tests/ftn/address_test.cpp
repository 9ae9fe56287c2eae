/*
 * Checks that address texts are parsed into four numbers plus a domain, and that numbers are
 * written back as text. A table pairs each text with its verdict; an accepted one is parsed twice,
 * with and without a place for the domain. The second test writes addresses, then feeds the
 * results to the parser to show that the two directions agree.
 */
#include "address.h"

#include <gtest/gtest.h>

namespace ftn {
namespace {

TEST(Address, ParsesTheFormsMailersLogAndTellsTheDomain) {
  struct Case {
    const char* text;
    bool ok;
    Address want = {};
    const char* domain = "";
  };
  const Case cases[] = {
      {"2:4601/12@fidonet", true, {2, 4601, 12, 0}, "fidonet"},
      {"2:4601/55.1@fidonet", true, {2, 4601, 55, 1}, "fidonet"},
      {"21:1/100", true, {21, 1, 100, 0}},
      {"2:5020/1.0", true, {2, 5020, 1, 0}},  // point 0 is no point
      {"4294967295:0/0", true, {4294967295u, 0, 0, 0}},
      {"0000000000000000001:1/1", true, {1, 1, 1, 0}},
      {"00000000000000000001:1/1", false},  // twenty digits
      {"4294967296:1/1", false},
      {"2:4601@fidonet", false},
      {"2/4601:12", false},
      {"2:4601/12@", false},
      {"2:4601/12@fido net", false},
      {"x:1/2", false},
      {"2:1/2.", false},
      {"2:1/2.3.4", false},
      {" 2:1/2", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Address a;
    // A row without a domain, such as "21:1/100", expects "", so a successful parse must overwrite
    // "left".
    std::string_view domain = "left";
    ASSERT_EQ(parse_address(c.text, a, &domain), c.ok) << c.text;
    // For a refused text only the result counts; what it leaves in a and domain is not checked.
    if (!c.ok) continue;
    EXPECT_EQ(a, c.want) << c.text;
    EXPECT_EQ(domain, c.domain) << c.text;
    EXPECT_TRUE(parse_address(c.text, a)) << "without asking for the domain: " << c.text;
  }
  EXPECT_EQ(address_text("2:4601/55.1@fidonet", false), "2:4601/55.1");
  EXPECT_EQ(address_text("2:4601/55.1@fidonet", true), "2:4601/55.1@fidonet");
}

TEST(Address, WritesWhatItReads) {
  EXPECT_EQ(to_string(Address{2, 5020, 1, 0}), "2:5020/1");
  EXPECT_EQ(to_string(Address{2, 5020, 1, 7}), "2:5020/1.7");
  const Address big{4294967295u, 4294967295u, 4294967295u, 4294967295u};
  EXPECT_EQ(to_string(big), "4294967295:4294967295/4294967295.4294967295");
  std::string s = "to ";
  append_address(s, Address{21, 1, 100, 0});
  EXPECT_EQ(s, "to 21:1/100");
  // Address{1, 0, 0, 0} is written without a point, so the parser must fill in 0 for the last
  // number.
  for (const Address& a : {Address{1, 0, 0, 0}, Address{2, 5020, 52, 3}, big}) {
    Address back;
    ASSERT_TRUE(parse_address(to_string(a), back));
    EXPECT_EQ(back, a);
  }
}

}  // namespace
}  // namespace ftn
