#include "database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace history {

namespace {

// The first version: the sessions with their natural key and an index on
// their start, and what has been read of each log and history file.
// Times are the log's local clock as seconds since 1970; texts are kept as
// the log had them, so a report may convert them into any code page.
const char kFirstSchema[] = R"(
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  mailer TEXT NOT NULL,
  start INTEGER NOT NULL,
  pid INTEGER NOT NULL,
  address BLOB NOT NULL,
  stop INTEGER NOT NULL,
  flags INTEGER NOT NULL,
  state INTEGER NOT NULL,
  sources INTEGER NOT NULL,
  akas BLOB NOT NULL,
  station BLOB NOT NULL,
  sysop BLOB NOT NULL,
  remote_mailer BLOB NOT NULL,
  sent INTEGER NOT NULL,
  received INTEGER NOT NULL,
  files_sent INTEGER NOT NULL,
  files_received INTEGER NOT NULL,
  netmail_in INTEGER NOT NULL, netmail_out INTEGER NOT NULL,
  echomail_in INTEGER NOT NULL, echomail_out INTEGER NOT NULL,
  files_in INTEGER NOT NULL, files_out INTEGER NOT NULL,
  tics_in INTEGER NOT NULL, tics_out INTEGER NOT NULL,
  netmail_in_count INTEGER NOT NULL, netmail_out_count INTEGER NOT NULL,
  echomail_in_count INTEGER NOT NULL, echomail_out_count INTEGER NOT NULL,
  files_in_count INTEGER NOT NULL, files_out_count INTEGER NOT NULL,
  tics_in_count INTEGER NOT NULL, tics_out_count INTEGER NOT NULL
);
CREATE UNIQUE INDEX sessions_key ON sessions (mailer, start, pid, address);
CREATE INDEX sessions_start ON sessions (start);
CREATE TABLE inputs (
  first_bytes BLOB PRIMARY KEY,
  kind INTEGER NOT NULL,
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  size INTEGER NOT NULL,
  read_to INTEGER NOT NULL,
  before_cut BLOB NOT NULL,
  whole INTEGER NOT NULL,
  year INTEGER NOT NULL,
  month INTEGER NOT NULL,
  kept_at INTEGER NOT NULL
);
)";

// Version 2: each link's first start, last end and the texts it last sent,
// kept as sessions are added, so a link's last session is found without a
// pass over them all.
const char kLinksTable[] = R"(
CREATE TABLE links (
  address BLOB PRIMARY KEY,
  first_start INTEGER NOT NULL,
  last_end INTEGER NOT NULL,
  akas BLOB NOT NULL,
  station BLOB NOT NULL,
  sysop BLOB NOT NULL
);
INSERT INTO links (address, first_start, last_end, akas, station, sysop)
  SELECT address, MIN(start), MAX(stop), x'', x'', x'' FROM sessions WHERE (state & 5) = 4
  GROUP BY address;
UPDATE links SET
  akas = coalesce((SELECT akas FROM sessions s WHERE s.address = links.address
                   AND (s.state & 5) = 4 AND s.akas != x'' ORDER BY start DESC LIMIT 1), x''),
  station = coalesce((SELECT station FROM sessions s WHERE s.address = links.address
                      AND (s.state & 5) = 4 AND s.station != x'' ORDER BY start DESC LIMIT 1), x''),
  sysop = coalesce((SELECT sysop FROM sessions s WHERE s.address = links.address
                    AND (s.state & 5) = 4 AND s.sysop != x'' ORDER BY start DESC LIMIT 1), x'');
)";

// The steps from each version to the next, in order.
const char* const kMigrations[] = {kFirstSchema, kLinksTable};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kSchemaVersion);

}  // namespace

const char* Database::first_schema() {
  return kFirstSchema;
}

namespace {

// "the history FILE: SQLite's message".
std::string failure(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  return std::string("the history ") + (file ? file : "") + ": " + sqlite3_errmsg(db);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s_, nullptr) != SQLITE_OK)
    throw Error(failure(db));
}

Statement::~Statement() {
  sqlite3_finalize(s_);
}

Statement& Statement::bind(int i, int64_t v) {
  sqlite3_bind_int64(s_, i, v);
  return *this;
}

Statement& Statement::bind_text(int i, std::string_view v) {
  // An empty text is an empty text, never NULL.
  sqlite3_bind_text64(s_, i, v.empty() ? "" : v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind_blob(int i, std::string_view v) {
  // An empty text is a zero-length blob, never NULL.
  sqlite3_bind_blob64(s_, i, v.empty() ? "" : v.data(), v.size(), SQLITE_STATIC);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string message = failure(db_);
  sqlite3_reset(s_);
  throw Error(message);
}

void Statement::run() {
  while (step()) {
  }
  reset();
}

void Statement::reset() {
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
}

int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(s_, column);
}

std::string_view Statement::blob(int column) const {
  const void* p = sqlite3_column_blob(s_, column);
  int n = sqlite3_column_bytes(s_, column);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

Database::Database(const std::string& path, Mode mode) : path_(path) {
  if (mode == Mode::kWrite) {
    // A new history is made with the permissions it keeps: the owner writes,
    // the group (the sysop's tools) reads; SQLite gives its WAL and shared
    // memory files the same.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != EEXIST) {
      throw Error("cannot make the history " + path + ": " + std::strerror(errno));
    }
  } else {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
      throw Error("cannot read the history " + path + ": " + std::strerror(errno) +
                  " (dodove keep makes it)");
  }
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error("cannot open the history " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyMilliseconds);
  try {
    check_and_migrate();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Database::~Database() {
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
}

void Database::fail(const std::string& what) const {
  throw Error(what + " " + path_ + ": " + sqlite3_errmsg(db_));
}

void Database::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw Error("the history " + path_ + ": " + text);
  }
}

void Database::begin() {
  exec("BEGIN IMMEDIATE");
  in_transaction_ = true;
}

void Database::commit() {
  exec("COMMIT");
  in_transaction_ = false;
}

void Database::rollback() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  exec("ROLLBACK");
}

void Database::check_and_migrate() {
  auto pragma = [this](const char* sql) {
    sqlite3_stmt* s = nullptr;
    int64_t v = 0;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail("cannot read the history");
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("cannot read the history");
    return v;
  };
  // The header is read here first: a file that is no database fails now.
  int64_t id = pragma("PRAGMA application_id");
  int64_t version = pragma("PRAGMA user_version");
  int64_t objects = pragma("SELECT count(*) FROM sqlite_schema");
  bool fresh = id == 0 && version == 0 && objects == 0;
  if (!fresh && id != kApplicationId)
    throw Error("the file " + path_ +
                " is an SQLite database of another program, not a dodove history; it was left "
                "as it was");
  if (version > kSchemaVersion)
    throw Error("the history " + path_ + " was written by a newer dodove (schema " +
                std::to_string(version) + "; this one knows up to " +
                std::to_string(kSchemaVersion) + "); it was left as it was");
  // WAL: readers and the writer go on at once; a kill leaves the last
  // committed state. Set while no transaction is open.
  exec("PRAGMA journal_mode = WAL");
  exec("PRAGMA synchronous = NORMAL");
  if (version == kSchemaVersion) return;
  // Every step and the new version in one transaction: a kill leaves the
  // file as it was. Another run may have done it meanwhile.
  begin();
  try {
    version = pragma("PRAGMA user_version");
    for (int64_t v = version; v < kSchemaVersion; ++v) exec(kMigrations[v]);
    exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    commit();
  } catch (...) {
    rollback();
    throw;
  }
}

}  // namespace history
