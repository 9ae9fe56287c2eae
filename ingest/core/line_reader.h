// What a reader of a mailer's text log shares with every other: the clock
// of its year-less stamps, its open sessions handed on in start order, and
// its counts of lines, behind the LogReader interface. A reader derives
// from LineReader<Reader, Open>, where Open (an OpenSession) is its record
// of a session under way, and writes line(text), emit(open) and finish()
// (open_.finish with emit: where Open is complete).
#pragma once

#include <cstdint>
#include <string_view>

#include "log_clock.h"
#include "open_sessions.h"
#include "reader.h"

namespace ingest {

template <typename Reader, typename Open>
class LineReader : public LogReader {
 public:
  void set_year(int year) override { clock_.set_year(year); }
  bool read(LogFile& f, int64_t until) override {
    return read_lines(static_cast<Reader&>(*this), f, until);
  }
  int64_t now() const override { return clock_.seconds(); }
  int64_t bound() const override { return open_.bound(); }
  int64_t lines_not_understood() const override { return not_understood_; }
  int64_t lines_of_earlier_sessions() const override { return earlier_; }
  int64_t sessions_lost() const override { return open_.lost(); }
  bool last_line(int& year, ftn::YearlessTime& at) const override {
    if (!clock_.known()) return false;
    const ftn::LocalTime& t = clock_.time();
    year = t.year;
    at = {t.month, t.day, t.hour, t.minute, t.second};
    return true;
  }

  // A line the reader of the file could not take whole (too long).
  void count_not_understood() { ++not_understood_; }

  // The year and month of the last dated line; resume() carries them over
  // to a later run that starts reading after that line.
  int year() const { return clock_.year(); }
  int month() const { return clock_.month(); }
  void resume(int year, int month) { clock_.resume(year, month); }
  // No session is open and none waits to be handed on: everything read so
  // far has reached the sink.
  bool idle() const { return open_.idle(); }

 protected:
  // Hands a closed session on.
  virtual void emit(Open* o) = 0;
  // After each dated line: hands on what can go.
  void after_line() {
    open_.after_line(clock_.seconds(), [this](Open* o) { emit(o); });
  }
  void bad() { ++not_understood_; }
  // A fresh session in pid, from the current line.
  Open* start_open(uint64_t pid) {
    return open_.start(pid, clock_.seconds(), [this](Open* o) { emit(o); });
  }

  LogClock clock_;
  OpenSessions<Open> open_;
  int64_t not_understood_ = 0, earlier_ = 0;
};

// The row's reader and quick pass of a format whose reader takes
// (keep_domain, sink) and whose parser has changed(line, time) as
// scan_lines wants it.
template <typename Reader>
std::unique_ptr<LogReader> make_reader(const ReaderOptions& options, SessionSink& sink) {
  return std::make_unique<Reader>(options.keep_domain, sink);
}

template <typename Stamps>
void scan_with(LogFile& f, LogSpan& span) {
  Stamps stamps;
  scan_lines(f, span, stamps);
}

}  // namespace ingest
