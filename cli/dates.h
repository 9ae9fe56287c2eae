// Days as --since and --until take them: YYYY-MM-DD, or today, yesterday
// and -Nd counted back from now in the local time zone (binkd writes its
// log in local time), so that a daily cron line needs no date.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// Days since 1970-01-01 of text; what names the option in messages. A form
// it does not know, or a day that does not exist, is a usage error
// (Failure with code 2).
int64_t parse_day(const std::string& text, const char* what);

// Today in local time, as days since 1970-01-01: the day of DODOVE_NOW
// (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, local time) when it is set, which
// makes a run independent of the clock, else the clock's.
int64_t today();

}  // namespace cli
