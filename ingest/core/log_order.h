// Before any session is read: what kind of log each file is, the order
// to read the logs of one mailer in, and the year of their first line,
// which their lines do not give.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "reader.h"

namespace ingest {

// Opens path as a log; throws std::runtime_error, saying why, when it
// cannot be read.
void open_log(LogFile& f, const std::string& path);

// How much of a log the quick pass reads after its first dated line.
enum class Reach {
  kFirstLine,  // nothing: the format and the first line
  // The last dated line from the file's tail and the new years guessed
  // from the months of a few lines spread over it (LogSpan::wraps_guessed);
  // a file that cannot be seeked in, or whose tail holds no dated line,
  // is read whole.
  kEnds,
  kWhole,  // every line: the last one and the new years as they are
};

// The quick pass over a file: its format, told by the first line one of
// formats dates, and as far as reach says, its last dated line and new
// years. Throws std::runtime_error when the first 64 MB hold no dated
// line.
LogSpan scan_log(const std::string& path, std::span<const LogFormat* const> formats, Reach reach);

// "no mailer log lines in FILE: neither binkd's nor ifcico's log": why a
// file with lines but no dated line of any format is refused.
std::string not_a_log(const std::string& path, std::span<const LogFormat* const> formats);

// The logs of one format, in time order: by their first lines round the
// year, starting after the widest gap between two of them. The order
// given stands when that one leaves no smaller gaps between the logs (logs
// of more than a year, given in order).
std::vector<const LogSpan*> time_order(const std::vector<const LogSpan*>& given);

// The new years from the first log's first line to the last one's last.
int wraps_of(const std::vector<const LogSpan*>& order);

// The year of the first line of logs in time order, when none is given:
// the last line of the newest log lies in the year of that file's
// modification time (or the year before, when its day falls after that
// time's), and every month smaller than the one before it, going back, is
// one year less. Throws std::runtime_error when the newest log has no
// modification time.
int year_of(const std::vector<const LogSpan*>& order);
// The same from the newest log's path, its last line and the new years
// from the first line to that one.
int year_of(const std::string& newest, const ftn::YearlessTime& last, int wraps);

}  // namespace ingest
