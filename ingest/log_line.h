// The pieces of one binkd log line and the small texts inside it: the
// prefix "{mark} {dd} {Mon} {HH}:{MM}:{SS} [{pid}] {message}", local
// date-times without a year of their own, FTN addresses, the escaped
// texts a remote sends, and the class of a file by its name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "address.h"
#include "calendar.h"

namespace ingest {

using ftn::LocalTime;

struct Prefix {
  char mark = 0;  // '!', '?', '+', '-' or ' '
  int day = 0, month = 0, hour = 0, minute = 0, second = 0;
  uint64_t pid = 0;
  std::string_view message;
};

// False when the line does not start with a well-formed prefix.
bool parse_prefix(std::string_view line, Prefix& out);

// parse_prefix for the lines of a log in turn: most lines have the date
// and time of the line before, which are then taken as they were.
class PrefixParser {
 public:
  bool parse(std::string_view line, Prefix& out);
  // The line starts with the date and time of the last line with a prefix
  // (what follows them not looked at).
  bool has_last_stamp(std::string_view line) const {
    return have_ && line.size() >= 22 && std::memcmp(line.data() + 1, stamp_, sizeof stamp_) == 0;
  }
  // The last line parsed had the date and time of the one before it.
  bool same_stamp() const { return same_; }
  // The date and time of the last line with a prefix (its other fields
  // may be another line's).
  const Prefix& last() const { return last_; }

 private:
  // Bytes 1 to 18, " DD Mon HH:MM:SS [", of the last line with a prefix.
  char stamp_[18] = {};
  bool have_ = false, same_ = false;
  Prefix last_;
};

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

enum FileClass { kNetmail = 0, kEchomail = 1, kFile = 2, kTic = 3 };

// A file's class by its name. bso_path: the name is the base name of a
// local outbound path, where *.?ut are netmail packets too.
FileClass classify_file(std::string_view name, bool bso_path);

}  // namespace ingest
