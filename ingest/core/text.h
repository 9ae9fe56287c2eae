// The small texts inside a mailer's log lines, whatever the mailer:
// numbers, searches from the right, the texts a remote sends, and the
// class of a file by its name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ingest {

// Each line meets several of these: with the literal's size known where
// they are called, each is a compare or two.
template <size_t N>
bool starts(std::string_view s, const char (&p)[N]) {
  return s.size() >= N - 1 && std::memcmp(s.data(), p, N - 1) == 0;
}

template <size_t N>
bool ends(std::string_view s, const char (&p)[N]) {
  return s.size() >= N - 1 && std::memcmp(s.data() + s.size() - (N - 1), p, N - 1) == 0;
}

inline bool starts(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// The two digits at s[at] and s[at + 1], which must be there; false when
// they are not digits.
inline bool two_digits(std::string_view s, size_t at, int& out) {
  char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  out = (a - '0') * 10 + (b - '0');
  return true;
}

// Unsigned decimal digits, all of s; false when empty, not digits, or too
// large.
bool parse_u64(std::string_view s, uint64_t& out);

// As s.rfind(needle, pos), quicker for the log's lines, which are taken
// apart from the right: 16 bytes a step where SSE2 is there.
size_t rfind_text(std::string_view s, std::string_view needle, size_t pos = std::string_view::npos);

// Decodes binkd's \xNN escapes, replaces every byte below 32 by '?' (a CR,
// LF or byte 26 would end or cut a data-file line) and cuts the result at
// 255 bytes.
void clean_text(std::string_view in, std::string& out);
// The same for a log that writes the remote's texts as they came, without
// escapes.
void clean_plain_text(std::string_view in, std::string& out);

enum FileClass { kNetmail = 0, kEchomail = 1, kFile = 2, kTic = 3 };

// A file's class by its name. bso_path: the name is the base name of a
// local outbound path, where *.?ut are netmail packets too.
FileClass classify_file(std::string_view name, bool bso_path);

// The part of a path after its last slash or backslash.
std::string_view base_name(std::string_view path);

}  // namespace ingest
