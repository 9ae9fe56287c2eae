// The five data files of a folder replaced as one set, so that a reader of
// the folder finds the old set or the new one, never a part of either.
//
// An update holds the folder's lock (.dodove.lock, a file that stays) while
// it lives: a second update of the folder waits for the first to end. Its
// files are written into the staging folder .dodove-new inside the folder;
// commit() puts each on the disk, leaves the note .dodove-new/complete
// (also on the disk), renames the five into place, puts the folder on the
// disk and only then removes the note. An update that ends without its
// commit removes its files again.
//
// A run killed while writing leaves a staging folder without the note, and
// the next update of the folder empties it; one killed between the renames
// (which follow each other with nothing written between) leaves the note,
// and the next update first renames the files the note vouches for into
// place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data_files.h"

namespace datafiles {

class FolderUpdate {
 public:
  // Takes the lock of the folder dir, which must exist; when another
  // update holds it, calls waiting() once and waits. Then completes or
  // empties what a killed update left (notice() says which, when there was
  // any) and makes the staging folder. Throws std::runtime_error naming
  // the folder when any of that fails.
  FolderUpdate(const std::string& dir, const std::function<void()>& waiting,
               const std::function<void(const std::string&)>& notice);
  ~FolderUpdate();
  FolderUpdate(const FolderUpdate&) = delete;
  FolderUpdate& operator=(const FolderUpdate&) = delete;

  // Where the new files are written.
  const DataFolder& staging() const { return staging_; }
  // Puts the five staged files into place as a set; throws
  // std::runtime_error naming the file when a step fails, which leaves the
  // old set (or, when a rename failed, the note for the next update).
  void commit();

  // The names of the staging folder, its note and the lock in a folder.
  static constexpr const char* kStaging = ".dodove-new";
  static constexpr const char* kNote = "complete";
  static constexpr const char* kLock = ".dodove.lock";

 private:
  void recover(const std::function<void(const std::string&)>& notice);
  void remove_staged();

  DataFolder folder_, staging_;
  intptr_t lock_ = -1;  // the lock file's descriptor or handle
  bool committed_ = false;
};

}  // namespace datafiles
