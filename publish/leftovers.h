// What a run makes that nobody may find after it (its temporary files and
// folders): removed when SIGINT, SIGTERM or SIGHUP ends the run, which the
// signal then ends as it would have. A kill that cannot be caught leaves
// them to the next run, which removes those whose run is gone (see
// fresh_file.h).
#pragma once

#include <string>

namespace publish {

// Registers a file, or a folder to be removed with the files in it (not
// folders in it); the handle to drop it with, or -1 when the table is full
// (the path is then only removed by the code that made it).
int add_leftover(const std::string& path, bool folder);
// The path is gone or kept: the signals leave it be.
void drop_leftover(int handle);

}  // namespace publish
