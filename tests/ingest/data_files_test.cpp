/*
 * Compares the session, link and transfer files with expected text built here, byte for byte: one
 * field per line, each ended by CRLF. The same generated sessions go through both vector writers
 * and through SessionFilePair, which must give identical files. The second test checks the other
 * two formats and the errors for a path that cannot be written.
 */
#include "data_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.h"

namespace datafiles {
namespace {

// The last field gets its line end too, and an empty field becomes a bare CRLF, so the number of
// lines per record is fixed.
std::string lines(const std::vector<std::string>& fields) {
  std::string s;
  for (const auto& f : fields) s += f + "\r\n";
  return s;
}

// A session's fields after its flags (and line number), as the files
// hold them.
std::string body(const SessionData& s) {
  return lines({s.address, s.akas, s.station, s.sysop, s.mailer, s.dce, std::to_string(s.sent),
                std::to_string(s.received), std::to_string(s.cps), s.start, s.end});
}

// Depends on i alone. Every fifth session has no akas, and multiples of 11 and 13 carry the
// extremes of a 32-bit number.
SessionData session(int i) {
  SessionData s;
  s.flags = static_cast<uint32_t>(i % 7);
  s.line = i % 3 + 1;
  s.address = "2:5020/" + std::to_string(i);
  s.akas = i % 5 ? "2:5020/" + std::to_string(i) + ".1" : "";
  s.station = "Station " + std::to_string(i);
  s.sysop = "Sysop";
  s.mailer = "binkd/1.1a";
  s.dce = std::to_string(i * 8);
  s.sent = i % 11 == 0 ? INT32_MAX : i * 1000;
  s.received = i % 13 == 0 ? INT32_MIN : -i;
  s.cps = i;
  s.start = "24 Dec 2026 08:00:00";
  s.end = "24 Dec 2026 08:05:00";
  // Texts longer than the writer's buffer, now and then, and one record
  // after another across many of its refills.
  if (i % 997 == 5) s.station = std::string(100000 + static_cast<size_t>(i), 'x');
  return s;
}

TEST(DataFiles, SessionFilesHoldEveryFieldAcrossTheWritersBuffer) {
  support::TempFolder dir("data-files");
  const std::string plain = dir.path("sessions.dat").string(),
                    numbered = dir.path("numbered.dat").string(),
                    pair_plain = dir.path("pair.dat").string(),
                    pair_numbered = dir.path("pair-numbered.dat").string();
  std::vector<SessionData> sessions;
  std::string want, want_numbered;
  for (int i = 0; i < 20000; ++i) {
    sessions.push_back(session(i));
    const SessionData& s = sessions.back();
    // The two layouts differ in one line: the numbered file has the line number between the flags
    // and the address.
    want += std::to_string(s.flags) + "\r\n" + body(s);
    want_numbered += std::to_string(s.flags) + "\r\n" + std::to_string(s.line) + "\r\n" + body(s);
  }
  write_session_file(plain, sessions);
  write_numbered_session_file(numbered, sessions);
  SessionFilePair pair(pair_plain, pair_numbered);
  for (const auto& s : sessions) pair.add(s);
  // finish comes before the files are read, since records may still wait in the writer's buffer.
  pair.finish();
  // A plain comparison: EXPECT_EQ would print megabytes of text on a mismatch.
  EXPECT_TRUE(support::read_file(plain) == want);
  EXPECT_TRUE(support::read_file(numbered) == want_numbered);
  EXPECT_TRUE(support::read_file(pair_plain) == want);
  EXPECT_TRUE(support::read_file(pair_numbered) == want_numbered);
}

TEST(DataFiles, LinkAndTransferFilesAndAFileThatCannotBeWritten) {
  support::TempFolder dir("data-files");
  // online_text(3725) must give "62:05": 62 minutes are 3720 seconds, and minutes run past 59
  // instead of turning into hours.
  LinkData l{1,     "2:5020/1", "",        "Station", "Sysop",           "binkd",
             "800", INT32_MAX,  INT32_MIN, 0,         online_text(3725), "24 Dec 2026 08:05:00",
             3};
  write_link_file(dir.path("links.dat").string(), {l, l});
  std::string one = lines({"1", "2:5020/1", "", "Station", "Sysop", "binkd", "800", "2147483647",
                           "-2147483648", "0", "62:05", "24 Dec 2026 08:05:00", "3"});
  EXPECT_EQ(dir.read("links.dat"), one + one);

  TransferData t;
  t.address = "2:5020/1";
  t.netmail_received = 1;
  // The indexes pin the order of the columns: files_sent[1] is the ninth line of the record and
  // files_count[3] the last; fields not set here are written as 0.
  t.files_sent[1] = 7;
  t.files_count[3] = INT32_MAX;
  write_transfer_file(dir.path("transfer.dat").string(), {t});
  EXPECT_EQ(dir.read("transfer.dat"), lines({"2:5020/1", "1", "0", "0", "0", "0", "0", "0", "7",
                                             "0", "0", "0", "0", "0", "0", "0", "2147483647"}));

  // The folder "missing" is not created, so the file cannot be opened for writing.
  const std::string nowhere = dir.path("missing/sessions.dat").string();
  try {
    write_session_file(nowhere, {session(1)});
    FAIL() << "no error for " << nowhere;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos) << e.what();
  }
  // One good path and one bad. Construction and add pass without an exception, and the failure
  // comes out at finish.
  SessionFilePair pair(dir.path("sessions.dat").string(), nowhere);
  pair.add(session(2));
  EXPECT_THROW(pair.finish(), std::runtime_error);
}

}  // namespace
}  // namespace datafiles
