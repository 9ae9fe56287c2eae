// A file of our own beside the one a reader looks for: made new under a
// name nobody used (never through an existing file or link of that name),
// with the permissions a newly made file gets, so a web server or tosser
// can read it once it has its real name.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace publish {

// Creates dir/prefix + 8 hex digits + suffix, trying other digits while the
// name is taken. The open file, with its path in path; nullptr with errno
// set when no such file could be made.
std::FILE* create_fresh(const std::filesystem::path& dir, const std::string& prefix,
                        const std::string& suffix, std::string& path);

}  // namespace publish
