/*
 * Turns numbers into fixed English texts through three constant tables that share one
 * bounds-checked lookup. The returned views point at string literals, so they stay valid for the
 * life of the process and callers need not copy them.
 */
#include "host/lookups.h"

namespace dodove {

namespace {

template <size_t N>
std::string_view pick(const std::string_view (&table)[N], int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < N ? table[i] : std::string_view{};
}

// The empty entry 0 makes the month number the index: 1 gives "January", while 0 gives the empty
// text.
constexpr std::string_view kMonths[] = {"",        "January",  "February", "March",  "April",
                                        "May",     "June",     "July",     "August", "September",
                                        "October", "November", "December"};

constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// The position is the caption number, so the empty entries at 0, 6 and 11 must stay; removing one
// would shift every later title.
constexpr std::string_view kTitles[] = {
    "",
    "Detail link table",
    "Link table",
    "Extended link information",
    "Summary link table",
    "Created at",
    "",
    "From:",
    "To  :",
    "Time used",
    "Line statistics",
    "",
    "Uses plug`in",
    "Summary line statistics",
    "Multiline summary statistics",
    "Lines description",
    "TCP/IP conections statistics",
    "Detail transfer table",
    "Summary transfer table",
    "Transfer histogram",
    "Busy histogram",
    "Traffic and time histogram",
};

}  // namespace

std::string_view month_name(int32_t month) {
  return pick(kMonths, month);
}
std::string_view weekday_name(int32_t day) {
  return pick(kWeekdays, day);
}
std::string_view report_title(int32_t caption) {
  return pick(kTitles, caption);
}

}  // namespace dodove
