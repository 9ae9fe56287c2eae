/*
 * Turns rows of the sessions and links tables back into session records, link ends and totals,
 * with SQL doing the filtering and summing. Days count from 1970 and are widened to half-open
 * ranges of seconds, so an inclusive last day becomes a bound at the start of the next. The
 * functions share no state beyond the database handed in, which they only read, and can be called
 * in any order.
 */
#include "period.h"

#include <algorithm>
#include <limits>

#include "binary_history.h"
#include "keep.h"

namespace history {

namespace {

constexpr int64_t kDay = 86400;

// The first second of a day and the first of the day after, clamped so
// that no bound overflows.
int64_t day_start(int64_t day) {
  // Each limit stays a whole day inside the int64_t range, so the product fits and a caller may
  // still add kDay to it.
  constexpr int64_t lo = std::numeric_limits<int64_t>::min() / kDay + 1;
  constexpr int64_t hi = std::numeric_limits<int64_t>::max() / kDay - 1;
  return std::clamp(day, lo, hi) * kDay;
}

}  // namespace

int64_t read_period(Database& db, int64_t since_day, int64_t until_day, ingest::SessionSink& sink) {
  Statement q(
      db.handle(),
      "SELECT start, pid, address, stop, flags, state, sources, akas, station, sysop, "
      "remote_mailer, sent, received, files_sent, files_received, netmail_in, "
      "netmail_out, echomail_in, echomail_out, files_in, files_out, tics_in, tics_out, "
      "netmail_in_count, netmail_out_count, echomail_in_count, echomail_out_count, "
      "files_in_count, files_out_count, tics_in_count, tics_out_count, mailer FROM sessions "
      "WHERE start >= ?1 AND start < ?2 ORDER BY start, id");
  // For since_day and until_day both 1 the range is 86400 up to but not including 172800.
  q.bind(1, day_start(since_day)).bind(2, day_start(until_day) + kDay);
  ingest::SessionRecord r;
  std::string mailer;  // the mailer that logged it: its TCP/IP line's name
  int64_t n = 0;
  while (q.step()) {
    r.start = ftn::local_time(q.integer(0));
    r.pid = static_cast<uint64_t>(q.integer(1));
    r.address.assign(q.blob(2));
    r.end = ftn::local_time(q.integer(3));
    r.flags = static_cast<uint32_t>(q.integer(4));
    const int64_t state = q.integer(5);
    r.failed_call = (state & kFailedCall) != 0;
    r.has_done = (state & kHasDone) != 0;
    r.ftn_address = (state & kFtnAddress) != 0;
    r.refused = (state & kRefused) != 0;
    r.sources = static_cast<unsigned>(q.integer(6));
    r.akas.assign(q.blob(7));
    r.station.assign(q.blob(8));
    r.sysop.assign(q.blob(9));
    r.mailer.assign(q.blob(10));
    r.sent = q.integer(11);
    r.received = q.integer(12);
    // files_sent and files_received (13, 14) are the sums of the classes.
    for (int c = 0; c < 4; ++c)
      for (int way = 0; way < 2; ++way) {
        // Column numbers follow the SELECT list, in before out within a class: c = 2, way = 1
        // reads column 20, files_out, and column 28, files_out_count. A column inserted earlier
        // shifts them all.
        r.files.bytes[c][way] = q.integer(15 + 2 * c + way);
        r.files.count[c][way] = q.integer(23 + 2 * c + way);
      }
    mailer.assign(q.blob(31));
    r.program = mailer;
    // The same record is refilled for the next row, so a sink must copy what it keeps.
    sink.session(r);
    ++n;
  }
  return n;
}

std::vector<ingest::Options::Heard> heard_links(Database& db, int64_t until_day) {
  Statement q(db.handle(),
              "SELECT address, last_end FROM links WHERE first_start < ?1 ORDER BY address");
  // Only the first start is bounded; the end returned may lie after until_day.
  q.bind(1, day_start(until_day) + kDay);
  std::vector<ingest::Options::Heard> heard;
  while (q.step()) heard.push_back({std::string(q.blob(0)), ftn::local_time(q.integer(1))});
  return heard;
}

std::vector<Totals> totals_per_day(Database& db, int64_t first, int64_t last) {
  // A last day before the first gives an empty vector, and days the query returns no row for keep
  // their zeros.
  std::vector<Totals> days(static_cast<size_t>(std::max<int64_t>(0, last - first + 1)));
  if (days.empty()) return days;
  // Failed calls never connected; they are no session of the chart's.
  Statement q(
      db.handle(),
      "SELECT start / 86400 - ?3, count(*), coalesce(sum(sent + received), 0) FROM sessions "
      "WHERE start >= ?1 AND start < ?2 AND (state & 1) = 0 GROUP BY 1");
  // With first = 20000, a start of 1728090000 falls on day 20001 and lands in entry 1. The literal
  // 1 masking state in the query is kFailedCall and must change with it.
  q.bind(1, day_start(first)).bind(2, day_start(last) + kDay).bind(3, first);
  while (q.step()) {
    int64_t i = q.integer(0);
    if (i < 0 || i >= static_cast<int64_t>(days.size())) continue;
    days[static_cast<size_t>(i)] = {q.integer(1), q.integer(2)};
  }
  return days;
}

std::vector<Totals> totals_per_month(Database& db, int year, int month, int count) {
  std::vector<Totals> months;
  for (int i = 0; i < count; ++i) {
    // Months counted from zero carry into the year: month 11 with i = 2 gives m = 12, January of
    // the next year.
    int m = month - 1 + i;
    int64_t from = ftn::days_from_civil(year + m / 12, m % 12 + 1, 1);
    int64_t to = ftn::days_from_civil(year + (m + 1) / 12, (m + 1) % 12 + 1, 1);
    Statement q(db.handle(),
                "SELECT count(*), coalesce(sum(sent + received), 0) FROM sessions "
                "WHERE start >= ?1 AND start < ?2 AND (state & 1) = 0");
    q.bind(1, from * kDay).bind(2, to * kDay);
    Totals t;
    if (q.step()) t = {q.integer(0), q.integer(1)};
    months.push_back(t);
  }
  return months;
}

bool first_day(Database& db, int64_t& day) {
  Statement q(db.handle(), "SELECT count(*), min(start) FROM sessions");
  // The aggregate yields a row even for an empty table, so the count decides; day is then left
  // untouched.
  if (!q.step() || q.integer(0) == 0) return false;
  int64_t s = q.integer(1);
  // Division truncates towards zero, so negative starts are rounded down by hand: -1 and -86400
  // both give day -1, -86401 gives -2.
  day = s >= 0 ? s / kDay : -((-s + kDay - 1) / kDay);
  return true;
}

}  // namespace history
