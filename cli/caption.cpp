// dodove caption: a caption on standard output, written the way a plug-in
// host has the library write one: set-up with SetDllPluginNfo (which loads
// the template block TBLHSTCAPTION), then WritePluginCaption into the
// standard-output handle. The demo's caption template lives here too.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "library_console.h"
#include "os_file.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace cli {

namespace {

// The library does not examine its writes to a host's handle, so the
// caption goes into a pipe and from there, checked, to standard output
// (as UTF-8 with --utf8). A caption is at most 31 lines of 257 bytes, well
// within the pipe's buffer. Should the library end the process over a
// malformed template, the lines it wrote before still go out on the way.
struct CaptionPipe {
#if defined(_WIN32)
  HANDLE read = nullptr, write = nullptr;
  HANDLE out = INVALID_HANDLE_VALUE;  // the command's own standard output
#else
  int read = -1, write = -1;
  int out = -1;
#endif
  bool utf8 = false;
  bool in_call = false;
};
CaptionPipe pipe_state;

// What the call wrote into the pipe; the write end is closed first.
std::string drain() {
  std::string bytes;
  char buf[4096];
#if defined(_WIN32)
  CloseHandle(pipe_state.write);
  for (DWORD n = 0; ReadFile(pipe_state.read, buf, sizeof buf, &n, nullptr) && n > 0;)
    bytes.append(buf, n);
  CloseHandle(pipe_state.read);
#else
  ::close(pipe_state.write);
  for (ssize_t n; (n = ::read(pipe_state.read, buf, sizeof buf)) > 0;)
    bytes.append(buf, static_cast<size_t>(n));
  ::close(pipe_state.read);
#endif
  return pipe_state.utf8 ? cp437_to_utf8(bytes) : bytes;
}

// Runs inside exit() when the library ended the process during the call:
// standard output is still the library console's, so the lines go to the
// command's own.
void drain_on_exit() {
  if (!pipe_state.in_call) return;
  pipe_state.in_call = false;
  std::string bytes = drain();
#if defined(_WIN32)
  DWORD put = 0;
  WriteFile(pipe_state.out, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
#else
  for (size_t done = 0; done < bytes.size();) {
    ssize_t w = ::write(pipe_state.out, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
#endif
}

void write_caption(const SetUp& setup, const std::string& text, bool utf8) {
  ShortStr caption{};
  fill(caption, text, "the caption text");
#if defined(_WIN32)
  // The caption's CR LF stays as it is.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  set_up_plugin(setup);
  pipe_state.utf8 = utf8;
#if defined(_WIN32)
  if (!CreatePipe(&pipe_state.read, &pipe_state.write, nullptr, 1 << 16))
    throw Failure{1, "cannot make a pipe"};
#else
  int fd[2];
  if (::pipe(fd) != 0) throw Failure{1, "cannot make a pipe"};
  pipe_state.read = fd[0];
  pipe_state.write = fd[1];
#endif
  std::atexit(drain_on_exit);
  {
    LibraryConsole console(setup.verbose);
    pipe_state.out = console.standard_output();
    pipe_state.in_call = true;
    WritePluginCaption(pipe_state.write, &caption);
    pipe_state.in_call = false;
  }
  const std::string bytes = drain();
  if (utf8)
    write_stdout(bytes);
  else
    write_stdout_bytes(bytes);
}

// The demo's caption blocks, one style each; the escapes keep the file
// plain ASCII ("##205" is the double line, "##219" the full block).
constexpr const char* kDemoTemplates =
    "; dodove demo captions. A block runs from its BEGIN line to the next line\r\n"
    "; holding E-N-D; ##NNN is the character of code NNN (code page 437).\r\n"
    "\r\n"
    "; Plug-in captions and the first summary variant: a centred double box.\r\n"
    "BEGIN TBLHSTCAPTION\r\n"
    "@@ALIGNCENTER\r\n"
    "##201@@CHARSOTP(##205[+4])##187\r\n"
    "##186  @{@@TABLENAME}@  ##186\r\n"
    "##200@@CHARSOTU(##205)##188\r\n"
    "END\r\n"
    "\r\n"
    "; Dial-up: at the left margin, underlined.\r\n"
    "BEGIN DIALUPTHC\r\n"
    "@@PUTEMPTY\r\n"
    "##254 @{@@TABLENAME}@\r\n"
    "@@CHARSOTU(##196[+2])\r\n"
    "END\r\n"
    "\r\n"
    "; TCP/IP: right-aligned between shaded rules.\r\n"
    "BEGIN IPTHC\r\n"
    "@@ALIGNRIGHT\r\n"
    "@@CHARSOTP(##177[+3])\r\n"
    "##175##175 @{@@TABLENAME}@\r\n"
    "@@CHARSOTU(##177)\r\n"
    "END\r\n"
    "\r\n"
    "; Every kind of session: centred in a solid block frame.\r\n"
    "BEGIN GTHC\r\n"
    "@@ALIGNCENTER\r\n"
    "@@CHARSOTP(##220[+4])\r\n"
    "##219 @{@@TABLENAME}@ ##219\r\n"
    "@@CHARSOTU(##223)\r\n"
    "END\r\n";

}  // namespace

void write_demo_templates(const std::string& path) {
  std::ofstream f(os::path(path), std::ios::binary | std::ios::trunc);
  f << kDemoTemplates;
  if (!f) throw std::runtime_error("cannot write " + path);
}

void add_caption_command(CLI::App& app, const SetUp& setup) {
  struct Args {
    std::string text;
    bool utf8 = false;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "caption",
      "write a caption to standard output (code page 437): the template block TBLHSTCAPTION of "
      "--templates, or a shadowed box");
  sub->add_option("text", args->text, "the caption text (at most 255 bytes)")->required();
  sub->add_flag("--utf8", args->utf8, "show the caption as UTF-8, for a terminal");
  sub->callback([args, &setup] { write_caption(setup, args->text, args->utf8); });
}

void write_plugin_caption(bool verbose, const std::string& report, const std::string& text) {
  ShortStr caption{};
  fill(caption, text, "the caption text");
#if defined(_WIN32)
  // Shared for writing too: the run holds the report open while it appends.
  HANDLE h =
      CreateFileW(os::wide(report).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw Failure{1, "cannot open the report file " + report + ": " + append_problem(report)};
  call_library(verbose, [&] { WritePluginCaption(h, &caption); });
  CloseHandle(h);
#else
  int fd = ::open(report.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw Failure{1, "cannot open the report file " + report + ": " + std::strerror(errno)};
  call_library(verbose, [&] { WritePluginCaption(fd, &caption); });
  ::close(fd);
#endif
}

}  // namespace cli
