#include "host.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "report_output.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace cli {

void add_set_up_options(CLI::App& app, SetUp& s) {
  app.add_option("--frames", s.frames, "frame character file (default: the built-in frames)")
      ->type_name("FILE");
  app.add_option("--templates", s.templates, "caption template file")->type_name("FILE");
}

void fill(ShortStr& out, std::string_view text, std::string_view what) {
  if (text.size() > sizeof out.text)
    throw Failure{2, std::string(what) + " is " + std::to_string(text.size()) +
                         " bytes long; the library takes at most 255: " + std::string(text)};
  out.len = static_cast<uint8_t>(text.size());
  std::memcpy(out.text, text.data(), text.size());
}

namespace {

void set_up_with(int32_t(DODOVE_CALL* call)(DllNfo*), const SetUp& s) {
  DllNfo nfo{};
  fill(nfo.FramePath, s.frames, "the frame file path");
  fill(nfo.TemplatePath, s.templates, "the template file path");
  call(&nfo);
  std::fflush(stdout);
}

}  // namespace

void set_up_library(const SetUp& s) {
  set_up_with(ExtDLLNfo, s);
}

void set_up_plugin(const SetUp& s) {
  set_up_with(SetDllPluginNfo, s);
}

void add_report_options(CLI::App* sub, ReportArgs& r) {
  sub->add_option("--data", r.data, "the data file to read")->required()->type_name("FILE");
  sub->add_option("--report", r.report,
                  "the report file to append to (created when missing; - for standard output)")
      ->required()
      ->type_name("FILE");
  sub->add_option("--host-kind", r.host_kind, "HostKind of the request")->type_name("N");
}

void add_switch(CLI::App* sub, uint8_t& byte, const std::string& name, const std::string& what) {
  byte = 1;
  sub->add_flag_callback(
      "--no-" + name, [&byte] { byte = 0; }, "leave out " + what);
}

namespace {

void ensure_exists(const std::string& path) {
  if (path.empty()) return;
  // Opening for appending creates the file and leaves an existing one as it is.
  std::ofstream f(path, std::ios::binary | std::ios::app);
}

}  // namespace

void run_report(const SetUp& s, const ReportArgs& r,
                const std::function<int32_t(const ReportRequest*)>& call) {
  ReportOutput out(r.report);
  ReportRequest req{};
  fill(req.DataPath, r.data, "the data file path");
  fill(req.ReportPath, out.path(), "the report file path");
  req.HostKind = r.host_kind;
  req.CaptionVariant = r.caption_variant;
  int32_t result = 0;
  {
    StdoutToStderr aside(out.to_stdout());
    set_up_library(s);
    ensure_exists(out.path());
    result = call(&req);
    std::fflush(stdout);
  }
  // What the library wrote before a failure goes out too, as it stays in a file.
  out.finish();
  switch (result) {
    case DODOVE_OK:
      return;
    case DODOVE_NO_REPORT:
      throw Failure{1, "cannot open or write the report file: " + r.report};
    case DODOVE_NO_DATA:
      throw Failure{1, "cannot read the data file: " + r.data};
    default:
      throw Failure{1, "the library returned " + std::to_string(result)};
  }
}

namespace {

// Code page 437, bytes 0 to 31 and 127 to 255.
constexpr const char* kLow[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                  "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                  "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr const char* kHigh[129] = {
    "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ",
    "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ",
    "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩",
    "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌",
    "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡",
    "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += '\n';
    } else if (b == '\n' || b == '\t') {
      out += static_cast<char>(b);
    } else if (b < 32) {
      out += kLow[b];
    } else if (b < 127) {
      out += static_cast<char>(b);
    } else {
      out += kHigh[b - 127];
    }
  }
  return out;
}

void show_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw Failure{1, "cannot read " + path};
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Through a fixed buffer, so a report of any size shows in little memory.
  // A CR at the end of a chunk waits for the next one, which may start with
  // the LF of the same line end.
  std::string chunk(1 << 16, '\0');
  std::string text;
  bool held_cr = false;
  while (f) {
    size_t start = held_cr ? 1 : 0;
    if (held_cr) chunk[0] = '\r';
    f.read(chunk.data() + start, static_cast<std::streamsize>(chunk.size() - start));
    size_t n = start + static_cast<size_t>(f.gcount());
    held_cr = f && n > 0 && chunk[n - 1] == '\r';
    if (held_cr) --n;
    text = cp437_to_utf8(std::string_view(chunk.data(), n));
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
}

}  // namespace cli
