// What the Linux benchmarks share: running a program as the limits are run
// (no shell between, its standard input and output redirected to files),
// timing a step until it has taken a minimum time, and the median of the
// rounds. Every figure is taken in interleaved rounds: each round times
// every step once, so the load of a shared machine falls on all of them
// alike.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

// What a run of a program cost.
struct Cost {
  double wall = 0;    // seconds
  double cpu = 0;     // user and system seconds of the program
  long peak_kib = 0;  // its peak resident memory
  bool ok = false;    // it ran and exited with 0
};

inline double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// A program, where its standard output goes and its standard input comes
// from (empty: this process's own), and the folder it runs in (empty: this
// one).
struct Command {
  Command(std::vector<std::string> args, std::string to = {}, std::string from = {},
          std::string folder = {})
      : argv(std::move(args)), out(std::move(to)), in(std::move(from)), dir(std::move(folder)) {}
  std::vector<std::string> argv;
  std::string out, in, dir;
};

// Runs the command to its end.
inline Cost run(const Command& c) {
  std::vector<char*> argv;
  for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!c.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, c.dir.c_str());
  if (!c.in.empty()) posix_spawn_file_actions_addopen(&fa, 0, c.in.c_str(), O_RDONLY, 0);
  if (!c.out.empty())
    posix_spawn_file_actions_addopen(&fa, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Cost cost;
  const double t0 = now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return cost;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return cost;
  cost.wall = now() - t0;
  cost.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
             static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  cost.peak_kib = ru.ru_maxrss;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

// The mean time of step() over as many runs as fill min_time (at least
// one); a negative value when a run failed. prepare() runs untimed before
// each.
template <typename Step, typename Prepare>
double mean_time(double min_time, Step step, Prepare prepare) {
  double spent = 0;
  int runs = 0;
  do {
    prepare();
    const double t0 = now();
    if (!step()) return -1;
    spent += now() - t0;
    ++runs;
  } while (spent < min_time);
  return spent / runs;
}

// The median of the rounds' figures (the mean of the middle two for an
// even count); 0 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace bench
