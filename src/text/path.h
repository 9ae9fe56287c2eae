// A ShortStr path as the NUL-terminated text the operating system takes.
#pragma once

#include <cstring>

#include "text/short_str.h"

namespace dodove {

struct PathBuf {
  char buf[ShortStr::kMax + 1];
  const char* c_str() const { return buf; }
};

// False when the path is empty or holds a NUL byte, which no file name can
// hold: such a path names no file, rather than a shorter one.
inline bool to_path(const ShortStr& path, PathBuf& out) {
  if (path.empty() || std::memchr(path.data(), 0, static_cast<size_t>(path.size()))) return false;
  std::memcpy(out.buf, path.data(), static_cast<size_t>(path.size()));
  out.buf[path.size()] = 0;
  return true;
}

}  // namespace dodove
