// The prefix of a binkd log line, "{mark} {dd} {Mon} {HH}:{MM}:{SS} [{pid}]
// {message}": a local date-time without a year of its own, the mark that
// tells binkd's own lines from the texts a remote sends, the pid.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "calendar.h"

namespace ingest {

struct Prefix {
  char mark = 0;  // '!', '?', '+', '-' or ' '
  int day = 0, month = 0, hour = 0, minute = 0, second = 0;
  uint64_t pid = 0;
  std::string_view message;
  ftn::YearlessTime time() const { return {month, day, hour, minute, second}; }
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

}  // namespace ingest
