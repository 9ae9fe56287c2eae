// The library writes its console lines (the set-up banner, notices, and a
// "Template ERROR" message before it ends the process with exit code 101)
// to the process's standard output. The command's standard output carries
// only what the user asked for, so while it calls the library it points
// standard output elsewhere: at standard error with --verbose, otherwise at
// a capture file whose text is dropped when the call returns. When the
// process ends inside a call, as after a malformed template, what the call
// wrote is copied to standard error on the way out.
#pragma once

#include "dodove.h"

namespace cli {

// One library call: standard output is pointed away while it lives. Calls
// do not nest.
class LibraryConsole {
 public:
  explicit LibraryConsole(bool verbose);
  ~LibraryConsole();
  LibraryConsole(const LibraryConsole&) = delete;
  LibraryConsole& operator=(const LibraryConsole&) = delete;

  // The command's own standard output during the call, for what the
  // library is asked to write there (a caption).
  DodoveHandle standard_output() const;

 private:
  int saved_ = -1;  // a copy of the standard output before the call
};

// Runs f, one library call, under a LibraryConsole.
template <typename F>
decltype(auto) call_library(bool verbose, F&& f) {
  LibraryConsole console(verbose);
  return f();
}

}  // namespace cli
