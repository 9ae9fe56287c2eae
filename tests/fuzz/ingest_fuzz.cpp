// Any bytes as mailers' logs through the whole ingest (ingest/, the
// command's), as `dodove ingest --out` runs it: the first two bytes choose
// how, the rest is the log. ingest_logs reads it (plain or gzip, whole or
// cut short, as one log or two, which may be of two mailers read abreast)
// and writes the five data files through a FolderUpdate.
// It may refuse the input only with std::runtime_error or
// std::invalid_argument, which leaves no staging folder behind; else the
// folder holds five whole data files: twelve lines a session (thirteen in
// the numbered file), thirteen and seventeen a link, whole records in the
// lines file (some when there is a session), as many as the summary says,
// every line ended by CR LF.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "folder_update.h"
#include "fuzz_support.h"
#include "ingest.h"

namespace {

// The lines of a data file; every line must end in CR LF and hold no CR,
// LF or end-of-file mark.
size_t lines_of(const std::string& path) {
  std::string all = fuzz::read_file(path);
  size_t lines = 0;
  for (size_t at = 0; at < all.size(); ++lines) {
    size_t end = all.find("\r\n", at);
    fuzz::require(end != std::string::npos, "a data file's lines end in CR LF");
    fuzz::require(all.find_first_of("\r\n\x1a", at) == end, "a line holds no CR, LF or ^Z");
    at = end + 2;
  }
  return lines;
}

void write_gz(const std::string& path, std::string_view bytes, bool cut) {
  gzFile f = gzopen(path.c_str(), "wb");
  fuzz::require(f != nullptr, "the scratch gzip file is made");
  if (!bytes.empty()) gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(f);
  if (cut) {
    std::string all = fuzz::read_file(path);
    fuzz::write_file(path, std::string_view(all).substr(0, all.size() / 2));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned how = data[0], more = data[1];
  std::string_view log = fuzz::as_text(data + 2, size - 2);
  const fuzz::Scratch& s = fuzz::scratch();

  // One log, or two cut at a line end halfway (given newest first, as a
  // shell's binkd* gives them).
  std::vector<std::string_view> parts = {log};
  if (how & 4) {
    size_t nl = log.find('\n', log.size() / 2);
    if (nl != std::string_view::npos) parts = {log.substr(nl + 1), log.substr(0, nl + 1)};
  }
  std::vector<std::string> logs;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = "binkd" + std::to_string(i) + ".log";
    if (how & 1) {
      write_gz(s.path(name + ".gz").string(), parts[i], how & 2);
      logs.push_back(s.path(name + ".gz").string());
    } else {
      s.file(name, parts[i]);
      logs.push_back(s.path(name).string());
    }
  }

  ingest::Options o;
  o.year = how & 8 ? 2026 : 0;  // else from the newest log's date
  o.keep_domain = how & 16;
  o.include_failed_calls = how & 32;
  o.codepage = static_cast<ftn::CodePage>((how >> 6) % 3);
  o.log_charset = static_cast<ftn::Charset>(more % 8);
  if (more & 8) o.since_day = ftn::days_from_civil(2026, 10, 14);
  if (more & 16) o.until_day = ftn::days_from_civil(2026, 10, 14);

  const std::string out = s.path("out").string();
  fuzz::fs::create_directories(out);
  try {
    datafiles::FolderUpdate update(
        out, [] {}, [](const std::string&) {});
    const datafiles::DataFolder& d = update.staging();
    ingest::Summary sum = ingest::ingest_logs(
        logs, o, {d.sessions(), d.numbered_sessions(), d.links(), d.transfer(), d.lines()},
        [](const std::string&) {});
    update.commit();
    const datafiles::DataFolder done{out};
    const auto sessions = static_cast<size_t>(sum.sessions);
    const auto links = static_cast<size_t>(sum.links);
    fuzz::require(lines_of(done.sessions()) == 12 * sessions, "twelve lines a session");
    fuzz::require(lines_of(done.numbered_sessions()) == 13 * sessions, "thirteen a numbered one");
    fuzz::require(lines_of(done.links()) == 13 * links, "thirteen lines a link");
    fuzz::require(lines_of(done.transfer()) == 17 * links, "seventeen a link's traffic");
    // The TCP/IP line, and one for each modem line of ifcico's.
    const size_t line_bytes = fuzz::read_file(done.lines()).size();
    fuzz::require(line_bytes % sizeof(LineRecord) == 0 && (line_bytes > 0) == sum.any,
                  "whole line records, some when there is a session");
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  }
  fuzz::require(!fuzz::fs::exists(s.path("out") / datafiles::FolderUpdate::kStaging),
                "no staging folder is left");
  return 0;
}
