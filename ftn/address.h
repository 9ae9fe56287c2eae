// FTN addresses, zone:net/node[.point][@domain], as mailers log them and
// packets carry them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ftn {

struct Address {
  uint32_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const Address&) const = default;
};

// zone:net/node[.point][@domain], all of s: each number 1 to 19 digits that
// fits 32 bits (a point 0 is no point), a domain not empty and without
// blanks or control bytes. domain, when given, gets the domain (empty when
// there is none).
bool parse_address(std::string_view s, Address& out, std::string_view* domain = nullptr);

// "2:5020/1", or "2:5020/1.7" for a point, appended to out.
void append_address(std::string& out, const Address& a);
std::string to_string(const Address& a);

// The address text without its "@domain" unless the domain is kept.
inline std::string_view address_text(std::string_view s, bool keep_domain) {
  return keep_domain ? s : s.substr(0, s.find('@'));
}

}  // namespace ftn
