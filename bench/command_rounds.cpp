// Times shell commands in interleaved rounds, for the benchmarks that time
// whole programs (the command's ingest and stats beside the limits of
// reading and writing their files, beside binkdlogstat): each round runs
// each command once, in an order turned by one each round, and the medians
// are printed, one line a command:
//   NAME WALL-SECONDS CPU-SECONDS PEAK-KIB
// where CPU is the user and system time of the command and its children
// (the shell's too, a millisecond). A command that fails ends the run with
// exit code 1.
//
//   command_rounds [--rounds=R] NAME COMMAND [NAME COMMAND...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rounds.h"

int main(int argc, char** argv) {
  int rounds = 5, first = 1;
  if (argc > 1 && std::string(argv[1]).rfind("--rounds=", 0) == 0) {
    rounds = std::max(1, std::atoi(argv[1] + 9));
    first = 2;
  }
  if (argc - first < 2 || (argc - first) % 2 != 0) {
    std::fprintf(stderr, "usage: command_rounds [--rounds=R] NAME COMMAND [NAME COMMAND...]\n");
    return 2;
  }
  struct Step {
    std::string name, command;
    std::vector<double> wall, cpu;
    long peak_kib = 0;
  };
  std::vector<Step> steps;
  for (int i = first; i + 1 < argc; i += 2) steps.push_back({argv[i], argv[i + 1], {}, {}});
  const size_t n = steps.size();
  for (int r = 0; r < rounds; ++r)
    for (size_t k = 0; k < n; ++k) {
      Step& s = steps[(k + static_cast<size_t>(r)) % n];
      const bench::Cost c = bench::run({{"/bin/sh", "-c", s.command}});
      if (!c.ok) {
        std::fprintf(stderr, "command_rounds: %s failed: %s\n", s.name.c_str(), s.command.c_str());
        return 1;
      }
      s.wall.push_back(c.wall);
      s.cpu.push_back(c.cpu);
      s.peak_kib = std::max(s.peak_kib, c.peak_kib);
    }
  for (const Step& s : steps)
    std::printf("%s %.4f %.4f %ld\n", s.name.c_str(), bench::median(s.wall), bench::median(s.cpu),
                s.peak_kib);
  return 0;
}
