// What the reports need of binkd's configuration: our own addresses (the
// address lines), the links (the node lines) and the log's path. Only
// those words are decoded; a node line is left after its address, so its
// passwords, hosts and boxes are never read into anything.
//
// Words are split as binkd splits them: blanks separate words, "..."
// quotes blanks and '#', a backslash escapes the next byte (\t, \n, \r,
// \xHH and octal \NNN as in C), %NAME% is the environment variable NAME
// (%% a percent sign), and '#' at the start of a word begins a comment.
// Keywords are matched without regard to case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ingest {

struct BinkdConfig {
  std::string log;                     // "" when the configuration names none
  std::vector<std::string> addresses;  // ours, zone:net/node[.point]@domain, the main one first
  std::vector<std::string> links;      // the node lines', the same form, each once, in order
};

// Reads the configuration file and the files it includes, at the place of
// the include line, at most eight deep as binkd allows. A relative include
// or log path is taken from the folder of the file given here: binkd takes
// them from its working folder, and this is the folder it is started in
// when its configuration names files relative to itself.
//
// Addresses are completed as binkd completes them: a missing zone, or zone
// and net, from our main address; a missing domain is the one whose
// default zone is the address's, else the first domain; an alias domain
// stands for the one it names.
//
// Throws std::runtime_error naming the file when it or an included file
// cannot be read, or when includes loop or nest too deep; warn gets each
// line skipped for an address that is not one.
BinkdConfig read_binkd_config(const std::string& path,
                              const std::function<void(const std::string&)>& warn);

// For a message about a path read from the configuration: a hint at binkd's
// doubled backslashes when the path holds a control character (a single
// backslash made "\n" of a folder's "\n"), else "".
std::string escape_hint(const std::string& path);

// The words of one configuration line, one at a time.
class ConfigWords {
 public:
  explicit ConfigWords(std::string_view line) : rest_(line) {}
  // The next word into word; false at the end of the line or at a comment.
  bool next(std::string& word);

 private:
  std::string_view rest_;
};

// The log and the files logrotate made of it (LOG.1, LOG.2.gz, ...; each
// number plain or .gz, up to the first number with neither), oldest first.
// Going back from the newest, a rotated file whose last line lies before
// since_day is left out, and so is every older one: none of their sessions
// can start on or after that day. The last line's year is that of the
// file's modification time (one less when its day lies after that time's);
// a file modified before since_day is left out without reading, as its last
// line cannot be later. The newest file found is always kept, so the
// result is empty only when neither the log nor LOG.1 exists.
std::vector<std::string> log_with_rotations(const std::string& log, int64_t since_day);

}  // namespace ingest
