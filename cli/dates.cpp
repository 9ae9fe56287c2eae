/*
 * Turns the text of a day into a day count in two steps. has_form settles the shape first, so that
 * date_problem and number can cut at fixed offsets without checks of their own; date_problem then
 * tests the month and day against the calendar. Relative days are counted from today(), so
 * DODOVE_NOW moves them too. Bad text ends in a Failure of code 2, an unusable clock in one of
 * code 1.
 */
#include "dates.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "calendar.h"
#include "host.h"

namespace cli {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// True when text is digits where pattern has '9' and the same byte
// elsewhere.
bool has_form(std::string_view text, std::string_view pattern) {
  // The loop indexes both texts by one counter, so their lengths must agree first.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == '9' ? !is_digit(text[i]) : text[i] != pattern[i]) return false;
  return true;
}

int number(std::string_view digits) {
  // Callers pass digits only, five at most, so v stays within 99999.
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// A YYYY-MM-DD text already of that form; "" when the day exists, else
// what is wrong with it.
std::string date_problem(std::string_view text, int64_t& day) {
  int y = number(text.substr(0, 4)), m = number(text.substr(5, 2)), d = number(text.substr(8, 2));
  if (m < 1 || m > 12) return "there is no month " + std::string(text.substr(5, 2));
  int64_t first = ftn::days_from_civil(y, m, 1);
  // The distance between two firsts of a month gives its length, leap years included: 2024-03-01
  // less 2024-02-01 is 29. December borrows January of the next year.
  int64_t days =
      (m < 12 ? ftn::days_from_civil(y, m + 1, 1) : ftn::days_from_civil(y + 1, 1, 1)) - first;
  if (d < 1 || d > days)
    return "that day does not exist (" + std::string(text.substr(0, 7)) + " has " +
           std::to_string(days) + " days)";
  day = first + d - 1;
  return "";
}

int64_t clock_today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#if defined(_WIN32)
  bool ok = localtime_s(&tm, &t) == 0;
#else
  bool ok = localtime_r(&t, &tm) != nullptr;
#endif
  if (!ok) throw Failure{1, "cannot tell today's date from the clock; give the date as YYYY-MM-DD"};
  return ftn::days_from_civil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace

int64_t today() {
  const char* env = std::getenv("DODOVE_NOW");
  // Set but empty counts as not set.
  if (!env || !*env) return clock_today();
  std::string_view now(env);
  const std::string wants = "DODOVE_NOW wants a local time as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS: ";
  bool with_time = has_form(now, "9999-99-99T99:99:99");
  if (!with_time && !has_form(now, "9999-99-99")) throw Failure{2, wants + env};
  int64_t day = 0;
  std::string problem = date_problem(now.substr(0, 10), day);
  if (!problem.empty()) throw Failure{2, std::string("DODOVE_NOW ") + env + ": " + problem};
  // The time is checked but does not change the result; a second of 60 is refused.
  if (with_time && (number(now.substr(11, 2)) > 23 || number(now.substr(14, 2)) > 59 ||
                    number(now.substr(17, 2)) > 59))
    throw Failure{2, std::string("DODOVE_NOW ") + env + ": there is no such time of day"};
  return day;
}

int64_t parse_day(const std::string& text, const char* what) {
  if (text == "today") return today();
  if (text == "yesterday") return today() - 1;
  // -Nd: up to five digits, some 270 years back.
  if (text.size() >= 3 && text.size() <= 7 && text.front() == '-' && text.back() == 'd') {
    // "-7d" leaves "7". With anything but digits here, as in "-xd", the text falls through to the
    // usage error below.
    std::string_view digits = std::string_view(text).substr(1, text.size() - 2);
    bool all = true;
    for (char c : digits) all = all && is_digit(c);
    if (all) return today() - number(digits);
  }
  if (!has_form(text, "9999-99-99"))
    throw Failure{
        2, std::string(what) +
               " wants a date as YYYY-MM-DD, today, yesterday or -Nd (N days back): " + text};
  int64_t day = 0;
  std::string problem = date_problem(text, day);
  if (!problem.empty()) throw Failure{2, std::string(what) + " " + text + ": " + problem};
  return day;
}

}  // namespace cli
