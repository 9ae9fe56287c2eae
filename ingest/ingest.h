// Reads mailers' logs and writes the library's five data files: the
// session data file, the numbered session data file, the link data file,
// the transfer data file and the lines data file.
//
// The ingest is a mailer-neutral core (core/: the session record and its
// sink, the folder writer and its summary line, the order and year of the
// logs, reading several mailers' logs abreast) with one reader per log
// format behind it: binkd's text log (binkd/), binkd's binary histories
// (binkd_history/), ifcico's log (ifcico/). Each reader includes only the
// core and the FTN vocabulary, never another reader. A third mailer's log
// is one more reader, a folder of its own beside these that implements
// core/reader.h, and one more row in the table of readers
// (readers.cpp); nothing else changes.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "binary_history.h"
#include "folder_writer.h"
#include "reader.h"

namespace ingest {

struct Options : WriterOptions {
  int year = 0;  // the year of the first line; 0: from the newest log's modification time
  std::vector<HistoryFile> histories;  // binkd's binary histories, named as such
};

// The table of readers: the text log formats, in the order they are tried
// on a file's lines.
std::span<const LogFormat* const> log_formats();

// Reads the logs, each mailer's in time order (by the times of their
// first lines, whatever the order given), carrying open sessions from one
// file into the next, and writes the data files; the logs of several
// mailers make one set of files, their sessions in time order. Files among
// the logs that hold binkd's binary histories are read as histories, as
// are options.histories; binkd's sessions and the histories' are then laid
// over each other (see history_match.h), and without a year given binkd's
// year is the one that lays them best over the histories. Throws
// std::runtime_error when a log cannot be opened, holds lines but not one
// any reader dates (a mailer's console output, say), or a data file cannot
// be written, and std::invalid_argument for a history whose direction its
// name does not tell; warn gets a message for a compressed file that ends
// early, for a history record cut short and for logs read in another
// order than given.
Summary ingest_logs(const std::vector<std::string>& logs, const Options& options,
                    const OutputPaths& paths, const std::function<void(const std::string&)>& warn);

// The year of the first line of the logs when none is given (see
// year_of), the newest log being the last one given.
int first_year_of(const std::vector<std::string>& logs);

// A log and the format of the reader that reads it.
struct OrderedLog {
  std::string path;
  const LogFormat* format = nullptr;
};

// The logs in the order ingest_logs reads them (each mailer's in time
// order, in the order of the table of readers), told by their first lines
// alone, each with its format (a log with no dated line gets the first
// mailer's); throws and warns as ingest_logs does about the order and
// about a file that no reader dates.
std::vector<OrderedLog> logs_in_time_order(const std::vector<std::string>& logs,
                                           const std::function<void(const std::string&)>& warn);

}  // namespace ingest
