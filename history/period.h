// What the history gives back: the sessions of a period, fed to the
// ingest's folder writer as the log reader feeds it, so the data files and
// reports come out as from the logs; each link's last session; and the
// totals per day and month for the page's trend chart.
#pragma once

#include <cstdint>
#include <vector>

#include "database.h"
#include "ingest.h"

namespace history {

// Hands every session that starts on since_day to until_day (days since
// 1970; INT64_MIN and INT64_MAX for no bound) to sink, by start and then in
// the order they were kept, which is the order the log reader handed them
// on. Returns how many.
int64_t read_period(Database& db, int64_t since_day, int64_t until_day, ingest::SessionSink& sink);

// The links heard by the end of until_day, with the end of each one's last
// session ever.
std::vector<ingest::Options::Heard> heard_links(Database& db, int64_t until_day);

// Sessions that connected, and their bytes both ways.
struct Totals {
  int64_t sessions = 0, bytes = 0;
};

// The totals of each day from first_day to last_day (days since 1970), one
// entry a day, zero for a day without sessions.
std::vector<Totals> totals_per_day(Database& db, int64_t first_day, int64_t last_day);

// The totals of each of the months from (year, month) on, count of them.
std::vector<Totals> totals_per_month(Database& db, int year, int month, int count);

// The day of the first session kept; false when there is none.
bool first_day(Database& db, int64_t& day);

}  // namespace history
