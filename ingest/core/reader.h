// What the mailer-neutral part of the ingest asks of the reader of one
// mailer's text log, and the row that names a reader in the table of
// readers (ingest/readers.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "calendar.h"
#include "log_file.h"
#include "session.h"

namespace ingest {

struct LogFormat;

// What one quick pass over a log tells before its sessions are read: the
// format of its first dated line, the times of that line and of the last
// one of the format, and the new years between them.
struct LogSpan {
  std::string path;
  const LogFormat* format = nullptr;  // null: not one dated line of any format
  bool text = false;                  // some line is not empty
  ftn::YearlessTime first, last;
  int wraps = 0;  // months smaller than the line before's
  // wraps was guessed from the months of a few lines (Reach::kEnds); the
  // reader's own count, once it has read the log, is the true one.
  bool wraps_guessed = false;
};

struct ReaderOptions {
  bool keep_domain = false;  // "@domain" stays in the addresses
};

// Turns one mailer's log lines into sessions, handed on in the order of
// their starts (see SessionSink) as soon as no session still open can
// have started earlier. Open sessions go on from one file into the next.
class LogReader {
 public:
  virtual ~LogReader() = default;
  // The year of the next line; later lines move to the next year when
  // their month is smaller than the one before.
  virtual void set_year(int year) = 0;
  // Reads lines of f until its end (false) or until the time of the line
  // read passes until (true; that line is read).
  virtual bool read(LogFile& f, int64_t until) = 0;
  // The end of the input: every open session is closed and handed on.
  virtual void finish() = 0;
  // The time of the last dated line read, in local seconds since 1970;
  // INT64_MIN before the first.
  virtual int64_t now() const = 0;
  // No session still to be handed on starts before this.
  virtual int64_t bound() const = 0;
  virtual int64_t lines_not_understood() const = 0;
  // Lines of sessions whose first line came before the input: the rest
  // of a session that began in an older log that was not given.
  virtual int64_t lines_of_earlier_sessions() const = 0;
  // Sessions taken as lost to keep to kMaxHeldSessions open at once.
  virtual int64_t sessions_lost() const = 0;
  // The year the last dated line was given and that line's year-less
  // time; false before the first.
  virtual bool last_line(int& year, ftn::YearlessTime& at) const = 0;
};

// One mailer's text log, a row of the table of readers. Which format a
// file is in is told by its first line that one of them dates.
struct LogFormat {
  // The mailer, "binkd": its logs are named "binkd's" in messages, and its
  // TCP/IP sessions are on the line of that name.
  std::string_view program;
  // The year-less date and time of one of its lines; false for any other.
  bool (*stamp)(std::string_view line, ftn::YearlessTime& at);
  // The rest of the quick pass over f, after the line that gave
  // span.first: span.last and span.wraps.
  void (*scan)(LogFile& f, LogSpan& span);
  std::unique_ptr<LogReader> (*reader)(const ReaderOptions& options, SessionSink& sink);
};

// Feeds the lines of f to r.line(), and each line too long for the buffer
// to r.count_not_understood(), as LogReader::read does.
template <typename Reader>
bool read_lines(Reader& r, LogFile& f, int64_t until) {
  std::string_view line;
  for (LogFile::Result got; (got = f.next(line)) != LogFile::kEnd;) {
    if (got == LogFile::kLine)
      r.line(line);
    else
      r.count_not_understood();
    if (r.now() > until) return true;
  }
  return false;
}

// The rest of the quick pass over f with a parser whose changed(line, t)
// gives the time of a line of its format when it differs from the last
// such line's (false for any other line, or one of the same time).
template <typename Parser>
void scan_lines(LogFile& f, LogSpan& span, Parser& p) {
  int month = span.first.month;
  std::string_view line;
  ftn::YearlessTime t;
  for (LogFile::Result got; (got = f.next(line)) != LogFile::kEnd;) {
    if (got != LogFile::kLine || !p.changed(line, t)) continue;
    if (t.month < month) ++span.wraps;
    month = t.month;
    span.last = t;
  }
}

}  // namespace ingest
