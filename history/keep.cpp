// The one place the history meets the ingest's readers: the log reader
// and the history matcher feed a sink that inserts each session once.
#include "keep.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>

#include "binkd_reader.h"
#include "history_match.h"
#include "log_file.h"

namespace history {

namespace {

// What the history records of one input.
constexpr int kLogKind = 0;
int kind_of(ingest::HistoryKind k) {
  return 1 + static_cast<int>(k);
}

// The bits of a session's state column.

// A log is known by its first line with text; the cut keeps the key short.
constexpr size_t kFirstBytes = 512;

struct FileId {
  std::string first;  // empty: nothing to read
  int64_t device = 0, inode = 0, size = 0;
  bool plain = true;
};

FileId identify_log(const std::string& path) {
  FileId id;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read the log " + path);
  id.device = static_cast<int64_t>(st.st_dev);
  id.inode = static_cast<int64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    id.plain = !(std::fgetc(f) == 0x1f && std::fgetc(f) == 0x8b);
    std::fclose(f);
  }
  ingest::LogFile log;
  if (!log.open(path)) throw std::runtime_error("cannot read the log " + path);
  std::string_view line;
  for (ingest::LogFile::Result r; (r = log.next(line)) != ingest::LogFile::kEnd;)
    if (r == ingest::LogFile::kLine && !line.empty()) {
      id.first.assign(line.substr(0, kFirstBytes));
      break;
    }
  return id;
}

// The bytes of a plain file just before offset: a file rewritten to the
// same length with the same first line still differs there.
constexpr size_t kBeforeCut = 64;

std::string bytes_before(const std::string& path, int64_t offset) {
  std::string bytes;
  if (offset <= 0) return bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  const int64_t from = std::max<int64_t>(0, offset - static_cast<int64_t>(kBeforeCut));
  bytes.resize(static_cast<size_t>(offset - from));
  if (std::fseek(f, static_cast<long>(from), SEEK_SET) != 0) bytes.clear();
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

struct Known {
  bool found = false;
  int64_t device = 0, inode = 0, size = 0, read_to = 0, year = 0, month = 0;
  std::string before_cut;
  bool whole = false;
};

class Inputs {
 public:
  explicit Inputs(Database& db)
      : find_(db.handle(),
              "SELECT device, inode, size, read_to, whole, year, month, before_cut FROM inputs "
              "WHERE first_bytes = ?1 AND kind = ?2"),
        save_(db.handle(),
              "INSERT INTO inputs (first_bytes, kind, device, inode, size, read_to, whole, year, "
              "month, kept_at, before_cut) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
              "ON CONFLICT (first_bytes) DO UPDATE SET kind = excluded.kind, device = "
              "excluded.device, inode = excluded.inode, size = excluded.size, read_to = "
              "excluded.read_to, whole = excluded.whole, year = excluded.year, month = "
              "excluded.month, kept_at = excluded.kept_at, before_cut = excluded.before_cut") {}

  Known find(const std::string& first, int kind) {
    Known k;
    find_.bind_blob(1, first).bind(2, kind);
    if (find_.step()) {
      k.found = true;
      k.device = find_.integer(0);
      k.inode = find_.integer(1);
      k.size = find_.integer(2);
      k.read_to = find_.integer(3);
      k.whole = find_.integer(4) != 0;
      k.year = find_.integer(5);
      k.month = find_.integer(6);
      k.before_cut.assign(find_.blob(7));
    }
    find_.reset();
    return k;
  }

  void save(const FileId& id, int kind, int64_t read_to, bool whole, int year, int month,
            const std::string& before_cut = {}) {
    save_.bind_blob(1, id.first).bind(2, kind).bind(3, id.device).bind(4, id.inode);
    save_.bind(5, id.size).bind(6, read_to).bind(7, whole ? 1 : 0).bind(8, year).bind(9, month);
    save_.bind(10, static_cast<int64_t>(std::time(nullptr))).bind_blob(11, before_cut);
    save_.run();
  }

 private:
  Statement find_, save_;
};

// The records of a history file not kept before, copied into a temporary
// file for the matcher; the file is removed with this.
class HistoryTail {
 public:
  HistoryTail(const ingest::HistoryFile& file, Inputs& inputs) : file_(file), inputs_(inputs) {
    struct stat st;
    if (::stat(file.path.c_str(), &st) != 0)
      throw std::runtime_error("cannot read the history " + file.path);
    id_.device = static_cast<int64_t>(st.st_dev);
    id_.inode = static_cast<int64_t>(st.st_ino);
    id_.size = static_cast<int64_t>(st.st_size);
    const size_t record = ingest::record_size(file.kind);
    ingest::InputFile in("the history");
    if (!in.open(file.path)) throw std::runtime_error("cannot read the history " + file.path);
    std::string first(record, '\0');
    first.resize(in.read(first.data(), record));
    if (first.size() < record) return;  // not one whole record yet
    id_.first = first;
    Known k = inputs_.find(first, kind_of(file.kind));
    // What a shorter file held is gone: from its start then.
    int64_t from = k.found && k.read_to <= id_.size ? k.read_to : 0;
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/dodove-keep-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("cannot make a temporary file in " + name);
    path_ = name;
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path_);
    }
    std::vector<char> buf(256 * 1024);
    // The first record is read; the rest from where the last run stopped.
    int64_t at = static_cast<int64_t>(record);
    if (from == 0) std::fwrite(first.data(), 1, record, out);
    if (from > at) at += static_cast<int64_t>(in.skip(static_cast<uint64_t>(from - at)));
    for (size_t n; (n = in.read(buf.data(), buf.size())) > 0;) {
      std::fwrite(buf.data(), 1, n, out);
      at += static_cast<int64_t>(n);
    }
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path_);
    // Whole records only: a record being written is read next time.
    end_ = at - (at % static_cast<int64_t>(record));
    if (end_ < from) end_ = from;
  }
  ~HistoryTail() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  HistoryTail(const HistoryTail&) = delete;
  HistoryTail& operator=(const HistoryTail&) = delete;

  bool any() const { return !path_.empty(); }
  ingest::HistoryFile tail() const { return {path_, file_.kind}; }
  void save() {
    if (any()) inputs_.save(id_, kind_of(file_.kind), end_, true, 0, 0);
  }

 private:
  ingest::HistoryFile file_;
  Inputs& inputs_;
  FileId id_;
  std::string path_;
  int64_t end_ = 0;
};

}  // namespace

SessionKeeper::SessionKeeper(Database& db)
    : db_(db),
      insert_(db.handle(),
              "INSERT INTO sessions (mailer, start, pid, address, stop, flags, state, sources, "
              "akas, station, sysop, remote_mailer, sent, received, files_sent, files_received, "
              "netmail_in, netmail_out, echomail_in, echomail_out, files_in, files_out, tics_in, "
              "tics_out, netmail_in_count, netmail_out_count, echomail_in_count, "
              "echomail_out_count, files_in_count, files_out_count, tics_in_count, "
              "tics_out_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
              "?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, "
              "?30, ?31, ?32) ON CONFLICT (mailer, start, pid, address) DO NOTHING"),
      link_(db.handle(),
            "INSERT INTO links (address, first_start, last_end, akas, station, sysop) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (address) DO UPDATE SET "
            "first_start = min(first_start, excluded.first_start), "
            "last_end = max(last_end, excluded.last_end), "
            // The later session's texts win, as in the link table.
            "akas = iif(excluded.last_end >= last_end AND excluded.akas != x'', "
            "excluded.akas, akas), "
            "station = iif(excluded.last_end >= last_end AND excluded.station != x'', "
            "excluded.station, station), "
            "sysop = iif(excluded.last_end >= last_end AND excluded.sysop != x'', "
            "excluded.sysop, sysop)") {}

void SessionKeeper::session(const ingest::SessionRecord& s) {
  ++read_;
  if (dropping_) {
    ++dropped_;
    return;
  }
  const int64_t start = s.start.seconds(), end = s.end.seconds();
  const int64_t state = (s.failed_call ? kFailedCall : 0) | (s.has_done ? kHasDone : 0) |
                        (s.ftn_address ? kFtnAddress : 0) | (s.refused ? kRefused : 0);
  insert_.bind_text(1, s.program).bind(2, start).bind(3, static_cast<int64_t>(s.pid));
  insert_.bind_blob(4, s.address).bind(5, end).bind(6, s.flags).bind(7, state).bind(8, s.sources);
  insert_.bind_blob(9, s.akas).bind_blob(10, s.station).bind_blob(11, s.sysop);
  insert_.bind_blob(12, s.mailer).bind(13, s.sent).bind(14, s.received);
  insert_.bind(15, s.files.total(ingest::kSent)).bind(16, s.files.total(ingest::kReceived));
  for (int c = 0; c < 4; ++c)
    for (int way = 0; way < 2; ++way) {
      // Received (in) before sent (out), bytes then counts.
      insert_.bind(17 + 2 * c + way, s.files.bytes[c][way]);
      insert_.bind(25 + 2 * c + way, s.files.count[c][way]);
    }
  insert_.run();
  if (sqlite3_changes(db_.handle()) == 0) return;
  ++added_;
  // A refused caller's claim tells nothing of when that link was heard.
  if (s.ftn_address && !s.failed_call && !s.refused) {
    link_.bind_blob(1, s.address).bind(2, start).bind(3, end).bind_blob(4, s.akas);
    link_.bind_blob(5, s.station).bind_blob(6, s.sysop);
    link_.run();
  }
}

std::string summary_line(const KeepSummary& s) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "%lld sessions added, %lld read, %lld open at the end left for the next run, "
                "%lld files read, %lld unchanged, %lld bytes of log read, %lld lines not "
                "understood",
                static_cast<long long>(s.added), static_cast<long long>(s.sessions_read),
                static_cast<long long>(s.left_open), static_cast<long long>(s.files_read),
                static_cast<long long>(s.files_unchanged), static_cast<long long>(s.bytes_read),
                static_cast<long long>(s.not_understood));
  return buf;
}

KeepSummary keep_logs(Database& db, const std::vector<std::string>& inputs_given,
                      const KeepOptions& options,
                      const std::function<void(const std::string&)>& warn) {
  std::vector<std::string> logs;
  std::vector<ingest::HistoryFile> histories = options.histories;
  ingest::sort_inputs(inputs_given, logs, histories);
  std::vector<std::string> files = ingest::logs_in_time_order(logs, warn);

  KeepSummary summary;
  db.begin();
  Inputs inputs(db);
  SessionKeeper inserter(db);
  // The histories as they stand before the logs are read: binkd writes a
  // session's record just before its "done" line, so the logs then hold
  // every session the records tell of.
  std::vector<std::unique_ptr<HistoryTail>> tails;
  std::vector<ingest::HistoryFile> unread;
  for (const auto& h : histories) {
    tails.push_back(std::make_unique<HistoryTail>(h, inputs));
    if (tails.back()->any()) unread.push_back(tails.back()->tail());
  }
  std::unique_ptr<ingest::HistoryStream> stream;
  std::unique_ptr<ingest::HistoryMatcher> matcher;
  if (!unread.empty()) {
    stream = std::make_unique<ingest::HistoryStream>(unread, warn);
    matcher = std::make_unique<ingest::HistoryMatcher>(*stream, options.keep_domain, inserter);
  }
  ingest::BinkdReader reader(options.keep_domain,
                             matcher ? static_cast<ingest::SessionSink&>(*matcher) : inserter);
  // Sessions open when a file starts at a cut of an earlier run were kept
  // by that run: what the reader holds then is dropped.
  auto drop_open = [&] {
    if (reader.idle()) return;
    inserter.drop(true);
    reader.finish();
    inserter.drop(false);
  };

  bool year_set = false;
  std::set<std::string> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    FileId id = identify_log(path);
    if (id.first.empty()) continue;  // nothing in it yet
    if (!seen.insert(id.first).second) {
      warn(path + " starts as another log given does: read once");
      continue;
    }
    Known k = inputs.find(id.first, kLogKind);
    uint64_t from = 0;
    // A plain file rewritten since: what it held before the cut changed.
    if (k.found && id.plain && bytes_before(path, k.read_to) != k.before_cut) k.found = false;
    if (k.found) {
      if (k.whole && k.device == id.device && k.inode == id.inode && k.size == id.size) {
        ++summary.files_unchanged;
        drop_open();
        reader.resume(static_cast<int>(k.year), static_cast<int>(k.month));
        year_set = true;
        continue;
      }
      // Shorter than what was read of it: truncated, or another file.
      if (!(id.plain && id.size < k.read_to)) from = static_cast<uint64_t>(k.read_to);
    }
    ingest::LogFile f;
    if (!f.open(path)) throw std::runtime_error("cannot read the log " + path);
    if (from > 0 && f.skip(from) != from) {
      // The text is shorter than what was read of it: from its start.
      if (!f.open(path)) throw std::runtime_error("cannot read the log " + path);
      from = 0;
    }
    if (from > 0) {
      drop_open();
      reader.resume(static_cast<int>(k.year), static_cast<int>(k.month));
    } else if (!year_set) {
      std::vector<std::string> rest(files.begin() + static_cast<std::ptrdiff_t>(i), files.end());
      reader.set_year(options.year ? options.year : ingest::first_year_of(rest));
    }
    year_set = true;
    ++summary.files_read;
    // The last point with nothing open, where the next run may start.
    uint64_t cut = from;
    int cut_year = reader.year(), cut_month = reader.month();
    std::string_view line;
    for (ingest::LogFile::Result r; (r = f.next(line)) != ingest::LogFile::kEnd;) {
      if (r == ingest::LogFile::kLine)
        reader.line(line);
      else
        reader.count_not_understood();
      if (reader.idle()) {
        cut = f.offset();
        cut_year = reader.year();
        cut_month = reader.month();
      }
    }
    if (f.damaged())
      warn(path + ": the compressed data ends early or is damaged; read up to there");
    const uint64_t end = f.offset();
    summary.bytes_read += static_cast<int64_t>(end - from);
    // A plain log grows while it is read: its size is what was read.
    if (id.plain) id.size = static_cast<int64_t>(end);
    inputs.save(id, kLogKind, static_cast<int64_t>(cut), cut == end, cut_year, cut_month,
                id.plain ? bytes_before(path, static_cast<int64_t>(cut)) : std::string());
  }
  // What is still open at the end is read again, whole, by the next run.
  const int64_t dropped_before = inserter.dropped();
  inserter.drop(true);
  reader.finish();
  inserter.drop(false);
  if (matcher) matcher->finish();
  for (auto& t : tails) t->save();
  db.commit();

  summary.sessions_read = inserter.read() - inserter.dropped();
  summary.added = inserter.added();
  summary.left_open = inserter.dropped() - dropped_before;
  summary.not_understood = reader.lines_not_understood();
  return summary;
}

}  // namespace history
