/*
 * Makes a file under a random name and opens it for binary writing. create_fresh builds the names
 * and retries; create_new makes one exclusive attempt, so the existence test and the creation are
 * a single step.
 */
#include "fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace publish {

namespace {

std::FILE* create_new(const std::string& name) {
#if defined(_WIN32)
  int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
#else
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) ::close(fd);
#endif
  return f;
}

}  // namespace

std::FILE* create_fresh(const std::filesystem::path& dir, const std::string& prefix,
                        const std::string& suffix, std::string& path) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[16];
    // Padded to eight digits: 42 gives "0000002a".
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
    path = (dir / (prefix + tag + suffix)).string();
    errno = 0;
    if (std::FILE* f = create_new(path)) return f;
    // Only a taken name is worth another draw; any other error ends the search, with errno left
    // for the caller.
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

}  // namespace publish
