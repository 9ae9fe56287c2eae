// Two processes appending to one report file at once, as two hosts of the
// library do: each makes its own table over and over, both starting at the
// same moment. Every table must arrive whole, none lost, none cut into by
// the other's.
//
//   abi_host LIBRARY race DIR WORK                 starts two appenders, checks
//   abi_host LIBRARY append DIR WORK EXPORT ROUNDS one appender (waits for the go)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <signal.h>
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>
extern char** environ;
#endif

namespace abi_host {

namespace {

namespace fs = std::filesystem;

// The two tables: their data files repeated until each table is several
// of the library's 64 KiB writes long, so that one can fall between two
// writes of the other.
const char* const kExports[] = {"MakeDetailTable", "MakeTransferTable"};
constexpr int kRounds = 12;

std::string race_dir(const std::string& work) {
  return work + "/race";
}

std::string data_of(const std::string& work, const std::string& name) {
  return race_dir(work) + "/" + name + ".dat";
}

void pause_a_moment() {
#if defined(_WIN32)
  Sleep(1);
#else
  usleep(1000);
#endif
}

// Starts this program again with args; a handle to wait for, or 0.
#if defined(_WIN32)
using Child = HANDLE;
#else
using Child = pid_t;
#endif

Child start(const std::vector<std::string>& args) {
#if defined(_WIN32)
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string line = std::string("\"") + self + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
#else
  std::vector<char*> argv;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  argv.push_back(self.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
#endif
}

// Waits at most a minute; true when the child ended with exit code 0.
bool finished(Child c) {
#if defined(_WIN32)
  if (WaitForSingleObject(c, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(c, 1);
    WaitForSingleObject(c, INFINITE);
  }
  DWORD code = 1;
  GetExitCodeProcess(c, &code);
  CloseHandle(c);
  return code == 0;
#else
  for (int i = 0; i < 60000; ++i) {
    int status = 0;
    pid_t r = waitpid(c, &status, WNOHANG);
    if (r == c) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pause_a_moment();
  }
  kill(c, SIGKILL);
  waitpid(c, nullptr, 0);
  return false;
#endif
}

Fixture* find(std::vector<Fixture>& all, const std::string& name) {
  for (Fixture& f : all)
    if (name == f.e->name) return &f;
  return nullptr;
}

}  // namespace

void run_append(Library& lib, Exports& x, const std::string& golden, const std::string& work,
                const std::string& name, int rounds) {
  DllNfo nfo{};
  x.ExtDLLNfo(&nfo);
  std::vector<Fixture> all = fixtures(lib, golden);
  Fixture* f = find(all, name);
  check(f != nullptr, name + ": an export");
  if (!f) return;
  // Ready, then wait for the go: a process that starts slowly (under Wine)
  // must not find the other one done.
  const std::string go = race_dir(work) + "/go";
  write_file(race_dir(work) + "/ready-" + name, "");
  for (int i = 0; i < 60000 && !fs::exists(go); ++i) pause_a_moment();
  for (int i = 0; i < rounds; ++i)
    check(call(*f, data_of(work, name), race_dir(work) + "/report.txt") == DODOVE_OK,
          name + ": appended");
}

void run_race(Library& lib, Exports& x, const std::string& library, const std::string& golden,
              const std::string& work) {
  const std::string dir = race_dir(work), report = dir + "/report.txt";
  fs::remove_all(dir);
  fs::create_directories(dir);
  DllNfo nfo{};
  x.ExtDLLNfo(&nfo);
  std::vector<Fixture> all = fixtures(lib, golden);
  std::string tables[2];
  for (int k = 0; k < 2; ++k) {
    Fixture* f = find(all, kExports[k]);
    check(f != nullptr, std::string(kExports[k]) + ": an export");
    if (!f) return;
    std::string bytes, data;
    check(read_file(f->data, bytes) && !bytes.empty(), f->data + ": fixture data");
    while (tables[k].size() <= 3 * 64 * 1024 && data.size() < (64u << 20)) {
      for (int i = 0; i < 16; ++i) data += bytes;
      write_file(data_of(work, kExports[k]), data);
      write_file(report, "");
      check(call(*f, data_of(work, kExports[k]), report) == DODOVE_OK, "a first table");
      read_file(report, tables[k]);
    }
  }
  write_file(report, "");

  Child children[2];
  for (int k = 0; k < 2; ++k)
    children[k] = start({library, "append", golden, work, kExports[k], std::to_string(kRounds)});
  for (int i = 0; i < 60000 && !(fs::exists(dir + "/ready-" + kExports[0]) &&
                                 fs::exists(dir + "/ready-" + kExports[1]));
       ++i)
    pause_a_moment();
  write_file(dir + "/go", "");
  for (Child c : children) check(c && finished(c), "an appender ended well");

  // The report, table by table.
  std::string got;
  read_file(report, got);
  int count[2] = {0, 0};
  size_t at = 0;
  while (at < got.size()) {
    int k = got.compare(at, tables[0].size(), tables[0]) == 0   ? 0
            : got.compare(at, tables[1].size(), tables[1]) == 0 ? 1
                                                                : -1;
    if (k < 0) break;
    ++count[k];
    at += tables[k].size();
  }
  check(at == got.size(), "the report is whole tables only: at byte " + std::to_string(at) +
                              " of " + std::to_string(got.size()) + " none begins");
  check(count[0] == kRounds && count[1] == kRounds,
        "every table arrived: " + std::to_string(count[0]) + " and " + std::to_string(count[1]) +
            " of " + std::to_string(kRounds) + " each");
}

}  // namespace abi_host
