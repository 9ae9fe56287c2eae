// The history: every session the ingest read, kept in one SQLite file that
// outlives the logs, so that reports can be made for any period and a
// link's last session is known long after its log was rotated away.
//
// The file is versioned (PRAGMA user_version) and marked as ours (PRAGMA
// application_id); a newer version or another program's file is refused
// before anything is written. It runs in WAL mode with a busy timeout, so a
// report reads while a keep writes, and two keeps wait for each other.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace history {

// A history that cannot be opened, read or written; the message names the
// file and says what is wrong.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "dodove" in the file's header: PRAGMA application_id.
constexpr int32_t kApplicationId = 0x646f6476;
// The schema this build writes; older files are brought up to it.
constexpr int kSchemaVersion = 3;

// One prepared statement, reset for each use.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, int64_t v);
  Statement& bind_text(int i, std::string_view v);
  // The bytes as they are (a log's texts need not be UTF-8).
  Statement& bind_blob(int i, std::string_view v);
  // One step: true while a row is there.
  bool step();
  // Steps to the end and resets.
  void run();
  void reset();
  int64_t integer(int column) const;
  std::string_view blob(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

class Database {
 public:
  enum class Mode { kRead, kWrite };
  // Opens the history at path and brings an older schema up to date (WAL
  // readers write its shared memory file anyway). kWrite makes a missing
  // file, mode 0640; kRead wants the file to exist.
  // Throws Error for a file that is no SQLite database, is damaged, is
  // another program's, or was written by a newer dodove.
  Database(const std::string& path, Mode mode);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

  // Runs SQL statements that return no rows.
  void exec(const char* sql);
  // The write lock for one run: waits for another writer, within the busy
  // timeout. What the run wrote becomes visible at commit, all at once.
  void begin();
  void commit();
  void rollback();

  // Throws Error naming the file, with SQLite's message, for a failed call.
  [[noreturn]] void fail(const std::string& what) const;

  // How long a writer waits for another before it gives up.
  static constexpr int kBusyMilliseconds = 10 * 60 * 1000;

  // The statements of the schema's first version, kept to make such a file
  // in the migration test.
  static const char* first_schema();

 private:
  void check_and_migrate();

  std::string path_;
  sqlite3* db_ = nullptr;
  bool in_transaction_ = false;
};

}  // namespace history
