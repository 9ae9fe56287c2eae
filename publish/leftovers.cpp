#include "leftovers.h"

#include <csignal>
#include <cstring>

#if defined(_WIN32)
#  include <filesystem>

#  include "os_file.h"
#else
#  include <fcntl.h>
#  include <unistd.h>
#  if defined(__linux__)
#    include <dirent.h>
#    include <sys/syscall.h>
#  endif
#endif

namespace publish {

namespace {

// A fixed table the handler reads without taking memory: a slot's path is
// written before it is marked used.
struct Slot {
  volatile std::sig_atomic_t used = 0;
  bool folder = false;
  char path[4096] = {};
};
constexpr int kSlots = 16;
Slot slots[kSlots];

#if defined(_WIN32)
void remove_path(const Slot& s) {
  std::error_code ec;
  if (s.folder)
    std::filesystem::remove_all(os::path(s.path), ec);
  else
    std::filesystem::remove(os::path(s.path), ec);
}
#else
// Only calls a signal handler may make: the folder's files by their names
// as the kernel lists them, its folders (a run's days) likewise, a few deep,
// then the folder.
#  if defined(__linux__)
void empty_folder(int dir, int depth) {
  alignas(8) char buf[4096];
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      auto* e = reinterpret_cast<struct dirent64*>(buf + at);
      const char* name = e->d_name;
      at += e->d_reclen;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (e->d_type == DT_DIR && depth > 0) {
        int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub >= 0) {
          empty_folder(sub, depth - 1);
          ::close(sub);
        }
        ::unlinkat(dir, name, AT_REMOVEDIR);
      } else {
        ::unlinkat(dir, name, 0);
      }
    }
  }
}
#  endif

void remove_path(const Slot& s) {
  if (!s.folder) {
    ::unlink(s.path);
    return;
  }
#  if defined(__linux__)
  int dir = ::open(s.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    empty_folder(dir, 3);
    ::close(dir);
  }
#  endif
  ::rmdir(s.path);
}
#endif

extern "C" void on_signal(int sig) {
  for (Slot& s : slots)
    if (s.used) remove_path(s);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#if defined(_WIN32)
  for (int sig : {SIGINT, SIGTERM}) std::signal(sig, on_signal);
#else
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {
    }, before{};
    sigaction(sig, nullptr, &before);
    // A signal the caller ignores (nohup) stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    now.sa_handler = on_signal;
    sigemptyset(&now.sa_mask);
    for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&now.sa_mask, other);
    sigaction(sig, &now, nullptr);
  }
#endif
}

}  // namespace

int add_leftover(const std::string& path, bool folder) {
  install_handlers();
  if (path.size() >= sizeof slots[0].path) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots[i];
    if (s.used) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.folder = folder;
    s.used = 1;
    return i;
  }
  return -1;
}

void drop_leftover(int handle) {
  if (handle >= 0 && handle < kSlots) slots[handle].used = 0;
}

}  // namespace publish
