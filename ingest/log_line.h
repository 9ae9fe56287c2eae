// The pieces of one binkd log line and the small texts inside it: the
// prefix "{mark} {dd} {Mon} {HH}:{MM}:{SS} [{pid}] {message}", local
// date-times without a year of their own, FTN addresses, the escaped
// texts a remote sends, and the class of a file by its name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ingest {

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

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d);
// 0 is Sunday.
int day_of_week(int64_t days);

struct CivilDate {
  int64_t year = 1970;
  int month = 1, day = 1;
};
// The date of a day counted from 1970-01-01: days_from_civil backwards.
CivilDate civil_from_days(int64_t days);
// "YYYY-MM-DD".
std::string day_text(int64_t days);

// A local date-time as the log has it (no zone); seconds() counts on one
// scale so that durations over midnight and over a year's end come out
// right.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int64_t seconds() const {
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  }
  int64_t days() const { return days_from_civil(year, month, day); }
};

// "DD Mon YYYY HH:MM:SS", the form of the data files' time stamps.
void stamp_text(const LocalTime& t, std::string& out);
inline std::string stamp_text(const LocalTime& t) {
  std::string s;
  stamp_text(t, s);
  return s;
}

// Unsigned decimal digits, all of s; false when empty, not digits, or too
// large.
bool parse_u64(std::string_view s, uint64_t& out);

// An FTN address as binkd prints it, zone:net/node[.point][@domain].
struct FtnAddress {
  uint32_t zone = 0, net = 0, node = 0, point = 0;
  std::string_view domain;
};
bool parse_ftn_address(std::string_view s, FtnAddress& out);

// As s.rfind(needle, pos), quicker for the log's lines, which are taken
// apart from the right: 16 bytes a step where SSE2 is there.
size_t rfind_text(std::string_view s, std::string_view needle, size_t pos = std::string_view::npos);

// The address as written to the data files: without "@domain" unless the
// domain is kept.
std::string_view address_text(std::string_view s, bool keep_domain);

// Decodes binkd's \xNN escapes, replaces every byte below 32 by '?' (a CR,
// LF or byte 26 would end or cut a data-file line) and cuts the result at
// 255 bytes.
void clean_text(std::string_view in, std::string& out);

enum FileClass { kNetmail = 0, kEchomail = 1, kFile = 2, kTic = 3 };

// A file's class by its name. bso_path: the name is the base name of a
// local outbound path, where *.?ut are netmail packets too.
FileClass classify_file(std::string_view name, bool bso_path);

}  // namespace ingest
