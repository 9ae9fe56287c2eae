// The history: keeping logs once and incrementally, the data files made
// from it against those made from the logs, its schema's versions and the
// files it refuses.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database.h"
#include "ifcico_reader.h"
#include "ingest.h"
#include "keep.h"
#include "log_file.h"
#include "period.h"
#include "support/files.h"

namespace history {
namespace {

namespace fs = std::filesystem;

// One complete binkd session of pid at HH:MM:00 on 14 Mar, with a file of
// `bytes` bytes received from node 2:5020/<node>.
std::string session(int pid, int hour, int minute, int node, int bytes) {
  // Five characters and the closing zero, as in "10:30"; the seconds are written into the lines
  // below, from :00 for the call to :03 for its end.
  char t[16];
  std::snprintf(t, sizeof t, "%02d:%02d", hour, minute);
  std::string p = std::to_string(pid), n = std::to_string(node), b = std::to_string(bytes);
  std::string at = std::string("14 Mar ") + t;
  // The node number is also the last part of the IP address and part of the station and sysop
  // names, and the byte count stands in both the rcvd and the done line. Tests rely on these
  // places: session(11, 10, 0, 1, 100) ends at 10:00:03 with 100 bytes received.
  return "+ " + at + ":00 [" + p + "] incoming session with 192.0.2." + n + " (40001)\n- " + at +
         ":00 [" + p + "] SYS Station " + n + "\n- " + at + ":00 [" + p + "] ZYZ Sysop " + n +
         "\n+ " + at + ":01 [" + p + "] addr: 2:5020/" + n + "@fidonet\n+ " + at + ":02 [" + p +
         "] rcvd: a" + n + ".pkt (" + b + ", " + b + ".00 CPS, 2:5020/" + n + "@fidonet)\n+ " + at +
         ":03 [" + p + "] done (from 2:5020/" + n + "@fidonet, OK, S/R: 0/1 (0/" + b +
         " bytes))\n  " + at + ":03 [" + p + "] session closed, quitting...\n";
}

// The tests write logs into a temporary folder, keep them in history.sqlite there and then look at
// the result through a fresh connection. GoogleTest builds a new fixture object for each test, so
// neither the folder member nor the warnings pass from one test to the next.
class History : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }
  // Compresses the text as logrotate would, so that a test can give the same log lines once plain
  // and once as .gz.
  std::string write_gz(const std::string& name, const std::string& bytes) const {
    gzFile f = gzopen(path(name).c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
    return path(name);
  }
  void append(const std::string& name, const std::string& bytes) const {
    // Append mode leaves the bytes already there untouched, as a mailer writing on does; keep can
    // then recognise the log and go on from where it stopped.
    std::FILE* f = std::fopen(path(name).c_str(), "ab");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  KeepSummary keep(const std::vector<std::string>& logs, KeepOptions o = {}) {
    // The log lines carry day and month but no year, so a test that names none gets 2026, the year
    // its expected dates use.
    if (o.year == 0) o.year = 2026;
    // The connection lives for this one call: it is closed on return, before count or from_history
    // opens the file again.
    Database db(path("history.sqlite"), Database::Mode::kWrite);
    return keep_logs(db, logs, o, [this](const std::string& w) { warnings_.push_back(w); });
  }
  int64_t count(const std::string& sql) {
    Database db(path("history.sqlite"), Database::Mode::kRead);
    Statement q(db.handle(), sql);
    // Gives the first column of the first row, whatever the query selects, so it also serves to
    // read a single field. No row gives -1, which cannot be mistaken for a count of 0.
    return q.step() ? q.integer(0) : -1;
  }
  // The five data files of the period, from the logs or from the history,
  // each file's bytes in a row.
  std::vector<std::string> from_logs(const std::vector<std::string>& logs, ingest::Options o = {}) {
    // Overrides any year the caller set; a test of another year has to call ingest_logs itself.
    o.year = 2026;
    ingest::ingest_logs(logs, o, out("logs"), [](const std::string&) {});
    return files("logs");
  }
  std::vector<std::string> from_history(ingest::Options o = {}) {
    Database db(path("history.sqlite"), Database::Mode::kRead);
    // The links heard up to the end of the period come from the history, not from the period's
    // sessions, and have to be in the options before the writer is built from them.
    o.heard_links = heard_links(db, o.until_day);
    ingest::FolderWriter writer(o, out("db"));
    read_period(db, o.since_day, o.until_day, writer);
    // The files are read back just after this, so the writer has to be finished first.
    writer.finish(0);
    return files("db");
  }
  // Logs and history write to folders of their own, so both sets of files exist side by side for
  // the comparison.
  ingest::OutputPaths out(const std::string& dir) {
    fs::create_directories(path(dir));
    return {path(dir + "/s"), path(dir + "/n"), path(dir + "/l"), path(dir + "/t"),
            path(dir + "/lines")};
  }
  std::vector<std::string> files(const std::string& dir) {
    std::vector<std::string> all;
    // The same order as in out, and the tests index by it: 0 is the sessions, 2 the links, 4 the
    // lines.
    for (const char* f : {"/s", "/n", "/l", "/t", "/lines"})
      all.push_back(support::read_file(path(dir + f)));
    return all;
  }

  support::TempFolder folder_{"history"};
  std::vector<std::string> warnings_;
};

TEST_F(History, KeepsEachSessionOnceAndReadsOnlyWhatWasAppended) {
  std::string first = session(11, 10, 0, 1, 100) + session(12, 10, 30, 2, 200);
  write("binkd.log", first);
  KeepSummary a = keep({path("binkd.log")});
  EXPECT_EQ(a.added, 2);
  // The first run reads the whole log; this is the measure for the two runs below, which read
  // nothing and then just the appended part.
  EXPECT_EQ(a.bytes_read, static_cast<int64_t>(first.size()));

  KeepSummary again = keep({path("binkd.log")});
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.bytes_read, 0);
  EXPECT_EQ(again.files_unchanged, 1);

  std::string more = session(13, 11, 0, 3, 300);
  append("binkd.log", more);
  KeepSummary b = keep({path("binkd.log")});
  EXPECT_EQ(b.added, 1);
  EXPECT_EQ(b.bytes_read, static_cast<int64_t>(more.size()));
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 3);
}

TEST_F(History, KnowsARotatedAndCompressedLogByItsFirstLine) {
  std::string old_part = session(11, 10, 0, 1, 100) + session(12, 10, 30, 2, 200);
  write("binkd.log", old_part);
  keep({path("binkd.log")});
  // binkd wrote on before logrotate moved the file and compressed it; a
  // new log was started.
  std::string late = session(13, 11, 0, 3, 300);
  // The compressed file begins with the very lines kept before under the name binkd.log, so its
  // two old sessions must not be added a second time.
  write_gz("binkd.log.1.gz", old_part + late);
  fs::remove(path("binkd.log"));
  std::string fresh = session(14, 12, 0, 4, 400);
  write("binkd.log", fresh);
  KeepSummary k = keep({path("binkd.log"), path("binkd.log.1.gz")});
  EXPECT_EQ(k.added, 2);  // the late session and the new log's
  // Two from the first run, the late one and the one of the new log: 2 + 2, with none doubled by
  // the change of name.
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 4);
  // The compressed log, read to its end, is now passed over unread.
  KeepSummary again = keep({path("binkd.log"), path("binkd.log.1.gz")});
  EXPECT_EQ(again.added, 0);
  // Both files count here: the new binkd.log was read to its end in the same run as the compressed
  // one.
  EXPECT_EQ(again.files_unchanged, 2);
  EXPECT_EQ(again.bytes_read, 0);
}

TEST_F(History, ReadsATruncatedOrReplacedLogAgainFromItsStart) {
  struct Case {
    const char* what;
    std::string before, after;
    int64_t added;  // by the second keep
  };
  std::string a = session(11, 10, 0, 1, 100), b = session(12, 10, 30, 2, 200);
  const Case cases[] = {
      // The same first session, the rest cut away and new lines written.
      {"truncated", a + b, a + session(15, 13, 0, 5, 500), 1},
      // Another log under the same name.
      {"replaced", a, b + session(16, 14, 0, 6, 600), 2},
  };
  for (const Case& c : cases) {
    // Without this the sessions kept by the case before would count as known and lower the number
    // added.
    fs::remove(path("history.sqlite"));
    write("binkd.log", c.before);
    keep({path("binkd.log")});
    write("binkd.log", c.after);
    KeepSummary k = keep({path("binkd.log")});
    // The whole file is read again, even the part that was kept before; sessions already known are
    // sorted out afterwards, as the number added shows.
    EXPECT_EQ(k.bytes_read, static_cast<int64_t>(c.after.size())) << c.what;
    EXPECT_EQ(k.added, c.added) << c.what;
  }
}

TEST_F(History, LeavesASessionOpenAtTheEndForTheRunThatReadsItsEnd) {
  std::string s = session(12, 10, 30, 2, 200);
  // The first part keeps the incoming, SYS, ZYZ and addr lines of pid 12, so the session has begun
  // and named its node but has no end.
  size_t cut = s.find("+ 14 Mar 10:30:02");  // before its file and done lines
  write("binkd.log", session(11, 10, 0, 1, 100) + s.substr(0, cut));
  KeepSummary k = keep({path("binkd.log")});
  EXPECT_EQ(k.added, 1);
  // The open session is counted apart and not added; had it been stored now, the next run would
  // meet it as known and its bytes would be lost.
  EXPECT_EQ(k.left_open, 1);
  append("binkd.log", s.substr(cut));
  k = keep({path("binkd.log")});
  EXPECT_EQ(k.added, 1);
  // Kept whole, with its done line and bytes, not as a session without end.
  EXPECT_EQ(count("SELECT received FROM sessions WHERE pid = 12"), 200);
  // The query returns the masked bit itself, so a set bit gives 2 and not 1.
  EXPECT_EQ(count("SELECT state & 2 FROM sessions WHERE pid = 12"), 2);
}

TEST_F(History, DataFilesFromTheHistoryAreThoseFromTheLogs) {
  const std::string logs = INGEST_LOGS;
  struct Case {
    const char* what;
    std::vector<std::string> files;
    // The defaults span every day, so a case that names no days compares the whole log.
    int64_t since = INT64_MIN, until = INT64_MAX;
  };
  // Days are plain day numbers; the last case uses this one as both ends, which makes a period of
  // a single day.
  const int64_t dec31 = ftn::days_from_civil(2026, 12, 31);
  const Case cases[] = {
      {"rotated logs", {logs + "/binkd.log.1.gz", logs + "/binkd.log"}},
      {"binkd 1.0", {logs + "/binkd-1.0.log"}},
      {"charsets", {logs + "/binkd-charsets.log"}},
      {"one day", {logs + "/binkd.log.1.gz", logs + "/binkd.log"}, dec31, dec31},
  };
  for (const Case& c : cases) {
    fs::remove(path("history.sqlite"));
    // The whole log is kept whatever the case's period; the days, code page and charset apply only
    // when the data files are made, from the same options on both sides.
    keep(c.files);
    ingest::Options o;
    o.since_day = c.since;
    o.until_day = c.until;
    o.codepage = ftn::CodePage::cp866;
    o.log_charset = ftn::Charset::cp866;
    std::vector<std::string> want = from_logs(c.files, o), got = from_history(o);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << c.what << " file " << i;
    // Two empty session files would be equal too, so this makes sure there was something to
    // compare.
    EXPECT_FALSE(want[0].empty()) << c.what;
  }
}

// Each session is kept under the mailer that logged it: an ifcico
// session is ifcico's, and the TCP/IP line of the data files made from the
// history is named after it, as from the log. A refused caller stays one,
// and its claim does not make the link it named heard.
TEST_F(History, KeepsEachSessionsMailerAndRefusedCallers) {
  const std::string ifcico_log = std::string(INGEST_LOGS) + "/ifcico-harbour.log";
  {
    // The ifcico log goes straight through its reader into the keeper, without keep_logs, so the
    // test opens the transaction and commits it itself. The block closes the database before count
    // opens it.
    Database db(path("history.sqlite"), Database::Mode::kWrite);
    db.begin();
    SessionKeeper keeper(db);
    ingest::IfcicoReader reader(false, keeper);
    // The year must be the one given to ingest_logs below, or the stamps of the two sets of files
    // would differ.
    reader.set_year(2027);
    ingest::LogFile f;
    ASSERT_TRUE(f.open(ifcico_log));
    while (reader.read(f, INT64_MAX)) {
    }
    // Finished before the commit, so that whatever the reader still hands to the keeper at the end
    // is part of the transaction.
    reader.finish();
    db.commit();
    EXPECT_GT(keeper.added(), 1);
  }
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE mailer != 'ifcico'"), 0);
  // Bit 8 of the state marks a refused caller; the same bit is looked for among binkd's sessions
  // below.
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE state & 8"), 1);
  ingest::Options o;
  o.year = 2027;
  // Called directly because from_logs would set the year back to 2026.
  ingest::ingest_logs({ifcico_log}, o, out("logs"), [](const std::string&) {});
  std::vector<std::string> want = files("logs"), got = from_history();
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "file " << i;
  EXPECT_NE(got[4].find("ifcico TCP/IP"), std::string::npos);

  // binkd's sessions beside them are binkd's; a caller refused for its
  // password, claiming a node never heard otherwise, leaves no link.
  write("binkd.log", session(11, 10, 0, 1, 100) +
                         "+ 14 Mar 11:00:00 [30] incoming session with 192.0.2.8 (4000)\n"
                         "+ 14 Mar 11:00:01 [30] addr: 2:5020/1042@fidonet\n"
                         "? 14 Mar 11:00:01 [30] `guess': incorrect password\n"
                         "+ 14 Mar 11:00:02 [30] done (from 2:5020/1042@fidonet, failed, S/R: "
                         "0/0 (0/0 bytes))\n"
                         "  14 Mar 11:00:02 [30] session closed, quitting...\n");
  keep({path("binkd.log")});
  // The session of node 1 and the refused call: a refusal is kept as a session, though it makes no
  // link.
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE mailer = 'binkd'"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE state & 8 AND mailer = 'binkd'"), 1);
  // SQLite never finds a BLOB equal to a text literal, so the cast makes the comparison hold
  // however the address is stored. The address is kept without its @fidonet; finding node 1 in
  // this form shows that the zero for node 1042 is not due to the spelling.
  EXPECT_EQ(count("SELECT count(*) FROM links WHERE CAST(address AS TEXT) = '2:5020/1'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM links WHERE CAST(address AS TEXT) = '2:5020/1042'"), 0);
}

TEST_F(History, AListedLinkSilentInThePeriodShowsItsLastSessionEver) {
  write("binkd.log", session(11, 10, 0, 1, 100) + session(12, 10, 30, 2, 200));
  keep({path("binkd.log")});
  ingest::Options o;
  // Configured with their domain but written to the links file without it, as the searches below
  // expect.
  o.configured_links = {"2:5020/1@fidonet", "2:5020/3@fidonet"};
  const int64_t mar14 = ftn::days_from_civil(2026, 3, 14);
  o.since_day = o.until_day = mar14 + 1;  // no session that day
  std::vector<std::string> files = from_history(o);
  EXPECT_TRUE(files[0].empty());
  // The configured links, with no session; the one heard before with its
  // last end, the one never heard without; the unlisted one heard before
  // is not listed.
  const std::string& links = files[2];
  // The line end is part of the search, so that a longer number such as 2:5020/10 would not match.
  EXPECT_NE(links.find("2:5020/1\r\n"), std::string::npos) << links;
  // The time of the done and closing lines, three seconds after the session began.
  EXPECT_NE(links.find("14 Mar 2026 10:00:03"), std::string::npos) << links;
  EXPECT_NE(links.find("2:5020/3\r\n"), std::string::npos) << links;
  EXPECT_EQ(links.find("2:5020/2\r\n"), std::string::npos) << links;
  // A period before the link was first heard shows no last end.
  o.since_day = o.until_day = mar14 - 1;
  // heard_links is asked for links up to until_day, here 13 March, so the session of the 14th must
  // not show although the history holds it.
  EXPECT_EQ(from_history(o)[2].find("14 Mar 2026"), std::string::npos);
}

TEST_F(History, NoPasswordOfTheLogReachesTheFile) {
  std::string log = session(11, 10, 0, 1, 100) +
                    "+ 14 Mar 11:00:00 [30] incoming session with 192.0.2.8 (4000)\n"
                    "? 14 Mar 11:00:01 [30] `Qx7-Sw0rdf1sh-Zebra': incorrect password\n"
                    "? 14 Mar 11:00:01 [30] unexpected password from the remote: "
                    "`hunter2-Plover-Q9'\n"
                    "+ 14 Mar 11:00:01 [30] pwd protected session (MD5)\n"
                    "+ 14 Mar 11:00:02 [30] done (?, failed, S/R: 0/0 (0/0 bytes))\n"
                    "  14 Mar 11:00:02 [30] session closed, quitting...\n";
  write("binkd.log", log);
  keep({path("binkd.log")});
  // Shows that the refused session was read and kept; otherwise the passwords could be missing
  // just because their lines were passed over.
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 2);
  std::string bytes;
  // The write-ahead log is searched as well, since SQLite can hold committed pages there before
  // they reach the main file.
  for (const char* f : {"history.sqlite", "history.sqlite-wal"})
    bytes += support::read_file(path(f));
  ASSERT_FALSE(bytes.empty());
  // Two pieces of each password, so that one stored in part is found too.
  for (const char* secret : {"Sw0rdf1sh", "hunter2", "Plover", "Zebra"})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

TEST_F(History, ARunThatFailsLeavesTheHistoryAsItWas) {
  write("a.log", session(11, 10, 0, 1, 100));
  keep({path("a.log")});
  write("b.log", session(12, 10, 30, 2, 200));
  fs::create_directories(path("folder.log"));  // read after b.log, and fails
  // By the time the folder fails, b.log has already been read in the same run, so its session has
  // to be undone.
  EXPECT_THROW(keep({path("a.log"), path("b.log"), path("folder.log")}), std::runtime_error);
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 1);
  // The record of b.log as an input must go with its session. If it stayed, the next run would
  // take the log for unchanged and the session would be missing for good; the last check shows
  // that it is added.
  EXPECT_EQ(count("SELECT count(*) FROM inputs"), 1);
  EXPECT_EQ(keep({path("a.log"), path("b.log")}).added, 1);
}

TEST_F(History, ANewFileIsReadableByOwnerAndGroupOnly) {
  // This umask would let a file made with 0666 come out as 0664, so the 0640 expected below has to
  // come from the mode the program itself chooses. The umask belongs to the whole process and is
  // put back before anything is checked.
  mode_t old = ::umask(002);
  keep({write("binkd.log", session(11, 10, 0, 1, 100))});
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(path("history.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A file of the first schema, with one link's two sessions, as the first
// version of dodove keep wrote it.
void make_first_version(const std::string& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string sql = Database::first_schema();
  // Without these two marks the file would not be recognised as a dodove history of version 1.
  sql += "PRAGMA application_id = " + std::to_string(kApplicationId) + ";PRAGMA user_version = 1;";
  // The values filled in are, in order, start, pid, end, state and station; the address and the
  // sysop are the same in all three rows.
  const char* row =
      "INSERT INTO sessions VALUES (NULL, 'binkd', %lld, %d, '2:5020/7', %lld, 2, %d, 1, "
      "x'', '%s', 'Ann', x'', 10, 20, 0, 0, 0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0);";
  const long long day = ftn::days_from_civil(2026, 3, 1) * 86400;
  char text[512];
  // On 1 March from 00:01:40 to 00:02:40; the next row is a day later, from 00:00:00 to 00:01:00,
  // and carries the newer station name.
  std::snprintf(text, sizeof text, row, day + 100, 7, day + 160, 6, "Old station");
  sql += text;
  std::snprintf(text, sizeof text, row, day + 86400, 8, day + 86460, 6, "New station");
  sql += text;
  // A failed call (state 5) is no session heard.
  std::snprintf(text, sizeof text, row, day + 2 * 86400, 9, day + 2 * 86400, 5, "");
  sql += text;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(History, TheFirstVersionIsBroughtUpToDateWithItsLinks) {
  make_first_version(path("history.sqlite"));
  {
    // Opening for reading is enough to bring the file up to date: no keep has run when the links
    // and the new version number are found.
    Database db(path("history.sqlite"), Database::Mode::kRead);
    std::vector<ingest::Options::Heard> heard = heard_links(db, INT64_MAX);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].address, "2:5020/7");
    // The end of the second session. The failed call of 3 March is later but does not count, nor
    // does its empty station name replace the newer one below.
    EXPECT_EQ(ftn::stamp_text(heard[0].last_end), "02 Mar 2026 00:01:00");
  }
  EXPECT_EQ(count("PRAGMA user_version"), kSchemaVersion);
  // The failed call is still there as a session; it is only left out of the links.
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 3);
  Database db(path("history.sqlite"), Database::Mode::kRead);
  Statement q(db.handle(), "SELECT station, sysop FROM links");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.blob(0), "New station");
  EXPECT_EQ(q.blob(1), "Ann");
  // And kept on as any other.
  write("binkd.log", session(11, 10, 0, 7, 100));
  // The reader and its unfinished query are still open while keep writes through a second
  // connection, which SQLite's write-ahead log allows.
  EXPECT_EQ(keep({path("binkd.log")}).added, 1);
}

TEST_F(History, RefusesFilesItCannotKeepAndLeavesThemAsTheyWere) {
  // A case has either sql or bytes, the other being null; says is a part of the error message that
  // tells this refusal from the others.
  struct Case {
    const char* what;
    const char* sql;    // made with SQLite; or null for the bytes
    const char* bytes;  // a file that is no database
    const char* says;
  };
  const Case cases[] = {
      {"another program's", "CREATE TABLE mail (id INTEGER); INSERT INTO mail VALUES (1);", nullptr,
       "another program"},
      {"another program's marked", "PRAGMA application_id = 7; CREATE TABLE t (x);", nullptr,
       "another program"},
      {"a newer dodove's",
       "PRAGMA application_id = 1685021814; PRAGMA user_version = 99; CREATE TABLE t (x);", nullptr,
       "newer dodove"},
      {"not a database", nullptr, "binkd.log is no database\n", "not a database"},
  };
  for (const Case& c : cases) {
    const std::string file = path("other.sqlite");
    // SQLite would otherwise open the file of the case before and add the new table to it.
    fs::remove(file);
    if (c.sql) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
      sqlite3_close(db);
    } else {
      write("other.sqlite", c.bytes);
    }
    const std::string before = support::read_file(file);
    for (auto mode : {Database::Mode::kRead, Database::Mode::kWrite}) {
      try {
        Database db(file, mode);
        // Reached only if the constructor did not throw; the failure is noted and the loop goes on
        // to the other mode.
        ADD_FAILURE() << c.what << " opened";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        // The message has to name the file as well as the reason.
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(support::read_file(file), before) << c.what;
    // A leftover write-ahead log would mean that the refused file had been worked on before it was
    // turned down.
    EXPECT_FALSE(fs::exists(file + "-wal")) << c.what;
  }
  // SQLite's plain open creates a missing file, so opening for reading has to refuse it without
  // leaving an empty one behind.
  EXPECT_THROW(Database(path("missing.sqlite"), Database::Mode::kRead), Error);
  EXPECT_FALSE(fs::exists(path("missing.sqlite")));
}

TEST_F(History, TotalsPerDayAndMonthCountConnectedSessions) {
  std::string log = session(11, 10, 0, 1, 100) + session(12, 10, 30, 2, 250) +
                    "+ 14 Mar 11:00:00 [40] call to 2:5020/9@fidonet\n"
                    "? 14 Mar 11:00:05 [40] connection to 2:5020/9@fidonet failed\n"
                    "  14 Mar 11:00:05 [40] session closed, quitting...\n";
  write("binkd.log", log);
  keep({path("binkd.log")});
  Database db(path("history.sqlite"), Database::Mode::kRead);
  const int64_t mar14 = ftn::days_from_civil(2026, 3, 14);
  // Both ends belong to the range, and a day without sessions still has its entry: 13, 14 and 15
  // March make three.
  std::vector<Totals> days = totals_per_day(db, mar14 - 1, mar14 + 1);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].sessions, 0);
  EXPECT_EQ(days[1].sessions, 2);  // not the failed call
  // 100 + 250 from the two sessions that connected.
  EXPECT_EQ(days[1].bytes, 350);
  EXPECT_EQ(days[2].sessions, 0);
  // Two months from February 2026 on, so March with its sessions is the second entry.
  std::vector<Totals> months = totals_per_month(db, 2026, 2, 2);
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].sessions, 0);
  EXPECT_EQ(months[1].sessions, 2);
  int64_t first = 0;
  // The day comes back through the argument, while the return value tells whether one was found.
  ASSERT_TRUE(first_day(db, first));
  EXPECT_EQ(first, mar14);
}

}  // namespace
}  // namespace history
