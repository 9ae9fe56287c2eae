#include "folder_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace fs = std::filesystem;

namespace datafiles {
namespace {

class Update : public ::testing::Test {
 protected:
  std::string dir() const { return folder_.dir().string(); }
  std::string at(const std::string& name) const { return folder_.path(name).string(); }
  // Each of the five files of folder DIR holds its name and the tag.
  void write_set(const std::string& in, const std::string& tag) const {
    for (const char* name : DataFolder::kNames)
      support::write_file(in + "/" + name, std::string(name) + " " + tag);
  }
  // The tag every file of the folder holds, "mixed" when they differ and
  // "missing" when one is not there.
  std::string set_of(const std::string& in) const {
    std::string tag;
    for (const char* name : DataFolder::kNames) {
      std::string bytes;
      if (!support::read_file(in + "/" + name, bytes)) return "missing";
      std::string t = bytes.substr(std::string(name).size() + 1);
      if (!tag.empty() && t != tag) return "mixed";
      tag = t;
    }
    return tag;
  }
  std::vector<std::string> notices_;
  std::function<void(const std::string&)> notice = [this](const std::string& n) {
    notices_.push_back(n);
  };
  support::TempFolder folder_{"folder-update-test"};
};

TEST_F(Update, CommitReplacesTheSetAndAnUpdateWithoutOneLeavesIt) {
  write_set(dir(), "old");
  {
    FolderUpdate u(
        dir(), [] {}, notice);
    write_set(u.staging().dir, "new");
    EXPECT_EQ(set_of(dir()), "old");  // nothing changes before the commit
  }
  EXPECT_EQ(set_of(dir()), "old");
  EXPECT_FALSE(fs::exists(at(FolderUpdate::kStaging)));
  {
    FolderUpdate u(
        dir(), [] {}, notice);
    write_set(u.staging().dir, "new");
    u.commit();
  }
  EXPECT_EQ(set_of(dir()), "new");
  EXPECT_FALSE(fs::exists(at(FolderUpdate::kStaging)));
  EXPECT_TRUE(notices_.empty());
  // The folder holds the set and the lock file, nothing else.
  EXPECT_EQ(folder_.names().size(), std::size(DataFolder::kNames) + 1);
}

TEST_F(Update, TheNewFilesKeepTheOldOnesPermissions) {
  write_set(dir(), "old");
  fs::permissions(at("links.dat"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FolderUpdate u(
      dir(), [] {}, notice);
  write_set(u.staging().dir, "new");
  u.commit();
  EXPECT_EQ(fs::status(at("links.dat")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// What a killed run leaves, and what the next update makes of it.
TEST_F(Update, TheNextUpdateFinishesOrClearsWhatAKilledRunLeft) {
  struct Case {
    const char* name;
    std::vector<const char*> staged;  // files of the new set still staged
    bool note;
    const char* want;  // the set before the next update writes anything
    bool told = true;  // the next update says what it found
  };
  const Case cases[] = {
      {"killed while writing", {"sessions.dat", "numbered.dat"}, false, "old"},
      {"killed after writing all, before the note",
       {"sessions.dat", "numbered.dat", "links.dat", "transfer.dat", "lines.dat"},
       false,
       "old"},
      {"killed after the note, before the renames",
       {"sessions.dat", "numbered.dat", "links.dat", "transfer.dat", "lines.dat"},
       true,
       "new"},
      {"killed between the renames", {"transfer.dat", "lines.dat"}, true, "new"},
      {"killed after the renames, nothing left to do", {}, true, "new", false},
  };
  for (const Case& c : cases) {
    write_set(dir(), "old");
    const std::string staging = at(FolderUpdate::kStaging);
    fs::create_directory(staging);
    for (const char* name : DataFolder::kNames) {
      bool still_staged = std::find_if(c.staged.begin(), c.staged.end(), [&](const char* s) {
                            return std::string(s) == name;
                          }) != c.staged.end();
      // Past the note, the files no longer staged were renamed into place.
      if (still_staged)
        support::write_file(staging + "/" + name, std::string(name) + " new");
      else if (c.note)
        support::write_file(at(name), std::string(name) + " new");
    }
    // A partial file of the second name the commit gives the old ones.
    support::write_file(staging + "/old-sessions.dat", "sessions.dat old");
    if (c.note) support::write_file(staging + "/" + FolderUpdate::kNote, "");
    notices_.clear();
    {
      FolderUpdate u(
          dir(), [] {}, notice);
      EXPECT_EQ(set_of(dir()), c.want) << c.name;
      EXPECT_TRUE(fs::is_empty(u.staging().dir)) << c.name;
    }
    EXPECT_FALSE(fs::exists(staging)) << c.name;
    EXPECT_EQ(notices_.size(), c.told ? 1u : 0u) << c.name;
  }
}

TEST_F(Update, AStagingNameThatIsNoFolderIsRefused) {
  write_set(dir(), "old");
  support::write_file(at(FolderUpdate::kStaging), "a file of someone else's");
  try {
    FolderUpdate u(
        dir(), [] {}, notice);
    FAIL() << "the update went ahead";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("is in the way"), std::string::npos) << e.what();
  }
  EXPECT_EQ(set_of(dir()), "old");
  // Refused, the update does not hold the lock: the next one gets it.
  fs::remove(at(FolderUpdate::kStaging));
  FolderUpdate u(
      dir(), [] {}, notice);
}

TEST_F(Update, ASecondUpdateWaitsForTheLock) {
  write_set(dir(), "old");
  // Another process's lock: the lock file held through a descriptor of its
  // own, as flock sees another run's.
  int other = ::open(at(FolderUpdate::kLock).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  std::atomic<bool> waiting{false}, committed{false};
  std::thread second([&] {
    FolderUpdate u(
        dir(), [&] { waiting = true; }, notice);
    write_set(u.staging().dir, "second");
    u.commit();
    committed = true;
  });
  for (int i = 0; i < 500 && !waiting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(waiting);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(committed);
  EXPECT_EQ(set_of(dir()), "old");
  ::close(other);  // the other run ends
  second.join();
  EXPECT_TRUE(committed);
  EXPECT_EQ(set_of(dir()), "second");
}

TEST_F(Update, AMissingFolderIsRefusedNamingTheLock) {
  try {
    FolderUpdate u(
        at("none"), [] {}, notice);
    FAIL() << "an update of a missing folder went ahead";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(at("none") + "/.dodove.lock"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace datafiles
