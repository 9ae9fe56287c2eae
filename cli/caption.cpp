// dodove caption: a caption on standard output, written the way a plug-in
// host has the library write one: set-up with SetDllPluginNfo (which loads
// the template block TBLHSTCAPTION), then WritePluginCaption into the
// standard-output handle. The demo's caption template lives here too.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "library_console.h"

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

// The caption through a pipe, read back once the call has returned and
// shown as UTF-8. A caption is at most 31 lines of 257 bytes, well within
// the pipe's buffer.
void show_as_utf8(const SetUp& setup, const ShortStr& caption) {
  std::string bytes;
  char buf[4096];
#if defined(_WIN32)
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 1 << 16)) throw Failure{1, "cannot make a pipe"};
  call_library(setup.verbose, [&] { WritePluginCaption(w, &caption); });
  CloseHandle(w);
  for (DWORD n = 0; ReadFile(r, buf, sizeof buf, &n, nullptr) && n > 0;) bytes.append(buf, n);
  CloseHandle(r);
#else
  int fd[2];
  if (::pipe(fd) != 0) throw Failure{1, "cannot make a pipe"};
  call_library(setup.verbose, [&] { WritePluginCaption(fd[1], &caption); });
  ::close(fd[1]);
  for (ssize_t n; (n = ::read(fd[0], buf, sizeof buf)) > 0;)
    bytes.append(buf, static_cast<size_t>(n));
  ::close(fd[0]);
#endif
  std::string text = cp437_to_utf8(bytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void write_caption(const SetUp& setup, const std::string& text, bool utf8) {
  ShortStr caption{};
  fill(caption, text, "the caption text");
#if defined(_WIN32)
  // The caption's CR LF stays as it is.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  set_up_plugin(setup);
  if (utf8) {
    show_as_utf8(setup, caption);
  } else {
    LibraryConsole console(setup.verbose);
    WritePluginCaption(console.standard_output(), &caption);
  }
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
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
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

void append_caption_report(const ReportFolder& folder) {
  append_caption(folder,
                 folder.period_hours > 24 ? "Mailer sessions" : "Mailer sessions of the day");
}

void append_caption(const ReportFolder& folder, const std::string& text) {
  ShortStr caption{};
  fill(caption, text, "the caption text");
  set_up_plugin(folder.setup);
#if defined(_WIN32)
  HANDLE h = CreateFileA(folder.report.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw Failure{1, "cannot open the report file: " + folder.report};
  call_library(folder.setup.verbose, [&] { WritePluginCaption(h, &caption); });
  CloseHandle(h);
#else
  int fd = ::open(folder.report.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw Failure{1, "cannot open the report file: " + folder.report};
  call_library(folder.setup.verbose, [&] { WritePluginCaption(fd, &caption); });
  ::close(fd);
#endif
}

}  // namespace cli
