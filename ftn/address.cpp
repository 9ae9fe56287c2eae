// Reading and writing FTN addresses.
#include "address.h"

#include <charconv>

namespace ftn {

// Numbers land in out as they are read, so after a false return out may be partly filled.
bool parse_address(std::string_view s, Address& out, std::string_view* domain) {
  // zone:net/node[.point][@domain] in one pass: each number 1 to 19
  // digits that fit 32 bits, the domain not empty and without blanks or
  // control bytes.
  const char *p = s.data(), *const end = p + s.size();
  auto number = [&p, end](uint32_t& v) {
    const char* from = p;
    uint64_t n = 0;
    // The cast makes bytes below '0' large, so one comparison tests both ends. 19 digits cannot
    // overflow 64 bits; a 20th is read only to be refused by the count below.
    while (p != end && static_cast<unsigned char>(*p - '0') <= 9 && p - from < 20)
      n = n * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == from || p - from > 19 || n > 0xffffffffu) return false;
    v = static_cast<uint32_t>(n);
    return true;
  };
  auto next_is = [&p, end](char c) { return p != end && *p++ == c; };
  out.point = 0;
  if (!number(out.zone) || !next_is(':') || !number(out.net) || !next_is('/') || !number(out.node))
    return false;
  // The comma steps over the dot first; "2:5020/1." fails because number() needs a digit.
  if (p != end && *p == '.' && !(++p, number(out.point))) return false;
  if (domain) *domain = {};
  if (p == end) return true;
  if (*p != '@' || p + 1 == end) return false;
  std::string_view d(p + 1, static_cast<size_t>(end - p - 1));
  for (char c : d)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  // The view points into the caller's text and lives no longer than it.
  if (domain) *domain = d;
  return true;
}

void append_address(std::string& out, const Address& a) {
  auto put = [&out](uint32_t v) {
    // Ten digits hold the largest value, 4294967295.
    char digits[10];
    out.append(digits,
               static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
  };
  put(a.zone);
  out += ':';
  put(a.net);
  out += '/';
  put(a.node);
  // A point 0 read from "2:5020/1.0" is written back as "2:5020/1".
  if (a.point != 0) {
    out += '.';
    put(a.point);
  }
}

std::string to_string(const Address& a) {
  std::string s;
  append_address(s, a);
  return s;
}

}  // namespace ftn
