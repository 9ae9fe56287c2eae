// A modem line for the real-ifcico test, made of two pseudo-terminals, as a
// Hayes modem and a getty make one. The calling ifcico opens the first one's
// slave as its modem port; this program answers its AT commands as a modem
// does and, on ATD, starts the answering command (ifcico) on the second
// pseudo-terminal's slave, as a getty would, then carries the bytes between
// the two masters no faster than a modem line does, so that the session's
// CPS are a line's.
//
//   hayes_line [--connect TEXT] [--cps N] [--busy N] [--drop-after N] [--seconds N] -- COMMAND...
//
// --connect  the rest of the CONNECT line (default "33600/ARQ/V34/LAPM/V42BIS")
// --cps      bytes a second each way (default 3400, a 33600 bps line's)
// --busy     answer the first N dials with BUSY
// --drop-after  drop the line once N bytes have passed, both ways together
// --seconds  the whole run's bound (default 120); the answering command is
//            ended by its pid when it runs past it
//
// The first line of standard output is the dialling side's tty (/dev/pts/N),
// the second, written on the connection, the answering side's.
// It ends when the caller hangs up after a connection or the line drops
// (exit 0), or at the bound or on SIGTERM (exit 1); the answering command is
// always waited for.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string connect = "33600/ARQ/V34/LAPM/V42BIS";
  double cps = 3400;
  int busy = 0;
  long long drop_after = 0;
  int seconds = 120;
  char** command = nullptr;
};

volatile sig_atomic_t g_stop = 0;
void on_stop(int) {
  g_stop = 1;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "hayes_line: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

struct Pty {
  int master = -1;
  int slave = -1;
  std::string name;
};

// A pseudo-terminal in raw mode, so that its line discipline neither echoes
// nor edits what passes before the program on it sets its own mode.
Pty open_pty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) die("posix_openpt");
  const char* name = ptsname(p.master);
  if (name == nullptr) die("ptsname");
  p.name = name;
  p.slave = open(name, O_RDWR | O_NOCTTY);
  if (p.slave < 0) die(p.name);
  termios t{};
  if (tcgetattr(p.slave, &t) != 0) die("tcgetattr " + p.name);
  cfmakeraw(&t);
  if (tcsetattr(p.slave, TCSANOW, &t) != 0) die("tcsetattr " + p.name);
  if (fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK) != 0) die("O_NONBLOCK");
  return p;
}

void say(int fd, const std::string& text) {
  std::string line = "\r\n" + text + "\r\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// The answering command on the line's slave: its own session, the tty its
// controlling terminal, standard input and output on it; standard error
// stays this program's.
pid_t start_answer(const Pty& line, const Pty& modem, char** argv) {
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid > 0) return pid;
  setsid();
  int tty = open(line.name.c_str(), O_RDWR);
  if (tty < 0) _exit(126);
  dup2(tty, 0);
  dup2(tty, 1);
  for (int fd : {tty, line.slave, line.master, modem.slave, modem.master}) {
    if (fd > 2) close(fd);
  }
  signal(SIGPIPE, SIG_DFL);
  execv(argv[0], argv);
  _exit(127);
}

// Waits for the pid until the deadline, then ends it: TERM, and KILL for
// what has not ended two seconds later.
int reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (int signal_sent = 0;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) return status;
    if (Clock::now() >= deadline) {
      kill(pid, signal_sent == 0 ? SIGTERM : SIGKILL);
      signal_sent++;
      deadline = Clock::now() + std::chrono::seconds(2);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One direction of the connection: what was read and not yet written, and
// the bytes the line's speed allows to be read now.
struct Flow {
  int from;
  int to;
  std::string pending;
  double allowance = 0;
  bool closed = false;  // the reading side was hung up
  long long carried = 0;
};

// Reads what the allowance lets through, once the last read is written.
void pull(Flow& f) {
  if (f.closed || !f.pending.empty() || f.allowance < 1) return;
  char buf[4096];
  size_t want = std::min(sizeof buf, static_cast<size_t>(f.allowance));
  ssize_t n = read(f.from, buf, want);
  if (n > 0) {
    f.pending.append(buf, static_cast<size_t>(n));
    f.allowance -= static_cast<double>(n);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    f.closed = true;  // EIO: no one holds the slave any more
  }
}

void push(Flow& f) {
  if (f.pending.empty()) return;
  ssize_t n = write(f.to, f.pending.data(), f.pending.size());
  if (n > 0) {
    f.pending.erase(0, static_cast<size_t>(n));
    f.carried += n;
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    f.pending.clear();  // the other side is gone
  }
}

// Carries bytes both ways at the line's speed until the caller hangs up or
// the line drops after drop_after bytes (true), or the bound or a signal
// ends it (false). When the answering side hangs up first, NO CARRIER goes
// to the caller, as a modem says it.
bool carry(int modem, int line, const Options& o, Clock::time_point deadline) {
  const double cps = o.cps;
  Flow out{modem, line, {}};  // caller to answerer
  Flow back{line, modem, {}};
  // A small burst at most: the line's buffers are a modem's, a few hundred
  // bytes, not the seconds a larger allowance would let pass at once.
  const double burst = std::max(64.0, cps / 20);
  auto last = Clock::now();
  bool said_no_carrier = false;
  while (!g_stop && Clock::now() < deadline) {
    auto now = Clock::now();
    double seconds = std::chrono::duration<double>(now - last).count();
    last = now;
    for (Flow* f : {&out, &back}) f->allowance = std::min(burst, f->allowance + cps * seconds);
    pull(out);
    pull(back);
    push(out);
    push(back);
    if (out.closed && out.pending.empty()) {
      std::fprintf(stderr, "hayes_line: caller hung up; %lld bytes to the answerer, %lld back\n",
                   out.carried, back.carried);
      return true;
    }
    if (o.drop_after > 0 && out.carried + back.carried >= o.drop_after) {
      std::fprintf(stderr, "hayes_line: the line drops; %lld bytes to the answerer, %lld back\n",
                   out.carried, back.carried);
      return true;
    }
    if (back.closed && back.pending.empty() && !said_no_carrier) {
      say(modem, "NO CARRIER");
      said_no_carrier = true;
    }
    pollfd fds[2] = {{modem, POLLIN, 0}, {line, POLLIN, 0}};
    if (!out.pending.empty()) fds[1].events |= POLLOUT;
    if (!back.pending.empty()) fds[0].events |= POLLOUT;
    poll(fds, 2, 10);
  }
  return false;
}

Options parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--connect") {
      o.connect = value;
    } else if (key == "--cps") {
      o.cps = std::atof(value);
    } else if (key == "--busy") {
      o.busy = std::atoi(value);
    } else if (key == "--drop-after") {
      o.drop_after = std::atoll(value);
    } else if (key == "--seconds") {
      o.seconds = std::atoi(value);
    } else {
      break;
    }
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc || o.cps < 1 || o.seconds < 1) {
    std::fprintf(stderr,
                 "usage: hayes_line [--connect TEXT] [--cps N] [--busy N] [--drop-after N] "
                 "[--seconds N] -- COMMAND...\n");
    std::exit(2);
  }
  o.command = argv + i + 1;
  return o;
}

// The command state of the modem: AT lines answered until a dial connects.
// Returns false at the bound or on a signal.
bool wait_for_dial(const Pty& modem, Options& o, Clock::time_point deadline) {
  std::string line;
  while (!g_stop && Clock::now() < deadline) {
    char c;
    ssize_t n = read(modem.master, &c, 1);
    if (n <= 0) {
      pollfd fd{modem.master, POLLIN, 0};
      poll(&fd, 1, 50);
      continue;
    }
    if (c != '\r' && c != '\n') {
      if (line.size() < 256) line += c;
      continue;
    }
    std::string command;
    for (char ch : line) command += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    line.clear();
    if (command.rfind("AT", 0) != 0) continue;
    if (command.find('D', 2) == std::string::npos) {
      say(modem.master, "OK");
      continue;
    }
    std::fprintf(stderr, "hayes_line: %s\n", command.c_str());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the remote rings
    if (o.busy > 0) {
      o.busy--;
      say(modem.master, "BUSY");
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  auto deadline = Clock::now() + std::chrono::seconds(o.seconds);

  Pty modem = open_pty();
  std::printf("%s\n", modem.name.c_str());
  std::fflush(stdout);

  if (!wait_for_dial(modem, o, deadline)) return 1;
  Pty line = open_pty();
  std::printf("%s\n", line.name.c_str());
  std::fflush(stdout);
  pid_t answer = start_answer(line, modem, o.command);
  say(modem.master, "CONNECT " + o.connect);
  // From here the caller alone holds the modem's slave, and the answerer
  // alone the line's: a hang-up on either reads as EIO on its master.
  close(modem.slave);
  close(line.slave);
  bool hung_up = carry(modem.master, line.master, o, deadline);
  // The caller has gone or the line dropped: both ends are hung up on.
  close(line.master);
  close(modem.master);
  int status = reap(answer, std::min(deadline, Clock::now() + std::chrono::seconds(20)));
  if (!WIFEXITED(status)) {
    std::fprintf(stderr, "hayes_line: the answering command did not end by itself\n");
    return 1;
  }
  std::fprintf(stderr, "hayes_line: the answering command ended with %d\n", WEXITSTATUS(status));
  return hung_up ? 0 : 1;
}
