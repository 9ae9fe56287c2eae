#include "binkd_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "address.h"
#include "calendar.h"
#include "log_file.h"
#include "log_line.h"
#include "os_file.h"
#include "text.h"

namespace fs = std::filesystem;

namespace ingest {

namespace {

// binkd refuses a ninth nested include.
constexpr size_t kMaxIncludeDepth = 8;
// Files read in all: a configuration that includes a file many times over,
// eight deep, would be read more times than there are atoms.
constexpr size_t kMaxFilesRead = 256;
// A binkd configuration is a few kilobytes.
constexpr uintmax_t kMaxFileSize = uintmax_t{64} << 20;
// An FTN address has 16 bits a number, as the histories and packets hold it.
constexpr uint32_t kMaxAddressNumber = 0xffff;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int digit_value(char c, int base) {
  int v = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : 99;
  return v < base ? v : -1;
}

// A domain as an address can carry it: a word without blanks or control
// bytes.
bool domain_name(std::string_view d) {
  if (d.empty()) return false;
  for (char c : d)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  return true;
}

struct Domain {
  std::string name, alias_of;  // alias_of is empty for a real domain
  uint32_t zone = 0;
};

// A line's place, for messages.
std::string where(const std::string& file, int64_t line) {
  return file + ":" + std::to_string(line);
}

class Reader {
 public:
  Reader(const std::string& top, const std::function<void(const std::string&)>& warn)
      : warn_(warn), top_dir_(os::path(top).parent_path()) {}

  void read(const std::string& file, const std::string& included_from);
  BinkdConfig result();

 private:
  struct Raw {
    std::string text, place;
  };

  // Opens file into f, refusing what binkd would not read or what would
  // read for ever; the file's canonical path.
  std::string open_file(LogFile& f, const std::string& file, const std::string& from);
  // The rest of a domain line, read at the place at.
  void domain_line(ConfigWords& words, const std::string& at);
  std::string resolve_path(const std::string& p) const {
    fs::path path = os::path(p);
    return path.is_relative() ? os::utf8(top_dir_ / path) : p;
  }
  // The domain lines by name (the first of a name) and the first real
  // domain of each zone, once they are all read.
  void index_domains();
  std::string canonical_domain(const std::string& name) const;
  std::string default_domain(uint32_t zone) const;
  // "" when text is an address, made whole into out; else what is wrong.
  std::string complete(const std::string& text, const ftn::Address* main, std::string& out) const;

  const std::function<void(const std::string&)>& warn_;
  fs::path top_dir_;
  std::vector<std::string> open_;  // the files being read, outermost first, canonical
  size_t files_read_ = 0;
  std::vector<Raw> addresses_, links_;
  std::vector<Domain> domains_;
  std::unordered_map<std::string, size_t> domain_by_name_;  // lower case
  std::unordered_map<uint32_t, size_t> domain_of_zone_;
  const Domain* first_domain_ = nullptr;
  std::string log_;
};

std::string lower_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string Reader::open_file(LogFile& f, const std::string& file, const std::string& from) {
  std::error_code ec;
  fs::file_status st = fs::status(os::path(file), ec);
  if (fs::is_directory(st))
    throw std::runtime_error("cannot read the binkd configuration " + file + from + ": " +
                             std::strerror(EISDIR));
  // A device or a pipe would be read for ever, or once only.
  if (fs::exists(st) && !fs::is_regular_file(st))
    throw std::runtime_error("cannot read the binkd configuration " + file + from +
                             ": it is not a regular file");
  if (fs::exists(st) && fs::file_size(os::path(file), ec) > kMaxFileSize)
    throw std::runtime_error("cannot read the binkd configuration " + file + from + ": it is " +
                             std::to_string(fs::file_size(os::path(file), ec) >> 20) +
                             " MB long, no binkd configuration");
  if (++files_read_ > kMaxFilesRead)
    throw std::runtime_error("cannot read the binkd configuration " + file + from +
                             ": the includes would read more than " +
                             std::to_string(kMaxFilesRead) + " files");
  std::string canonical = os::utf8(fs::weakly_canonical(os::path(file), ec));
  if (ec) canonical = file;
  if (std::find(open_.begin(), open_.end(), canonical) != open_.end())
    throw std::runtime_error("the binkd configuration " + file + from +
                             " is already being read: its includes loop");
  if (open_.size() > kMaxIncludeDepth)
    throw std::runtime_error("the binkd configuration " + file + from +
                             " nests includes deeper than " + std::to_string(kMaxIncludeDepth) +
                             " files, as binkd does not allow");
  errno = 0;
  if (!f.open(file))
    throw std::runtime_error("cannot read the binkd configuration " + file + from + ": " +
                             os::open_error_text(errno != 0 ? errno : ENOENT) + escape_hint(file));
  return canonical;
}

void Reader::domain_line(ConfigWords& words, const std::string& at) {
  Domain d;
  std::string second, third;
  if (!words.next(d.name) || !words.next(second) || !words.next(third)) return;
  uint64_t zone = 0;
  if (same_text(second, "alias-for"))
    d.alias_of = third;
  else if (!parse_u64(third, zone) || zone > UINT32_MAX)
    return;
  d.zone = static_cast<uint32_t>(zone);
  // Quotes and escapes can put blanks and control bytes in a word; no
  // address can carry such a domain.
  if (!domain_name(d.name) || (!d.alias_of.empty() && !domain_name(d.alias_of))) {
    warn_(at + ": the domain's name has blanks or control bytes; the line is skipped");
    return;
  }
  domains_.push_back(std::move(d));
}

void Reader::read(const std::string& file, const std::string& included_from) {
  std::string from = included_from.empty() ? "" : " (included from " + included_from + ")";
  LogFile f;
  open_.push_back(open_file(f, file, from));
  std::string_view line;
  std::string keyword, word;
  int64_t number = 0;
  for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;) {
    ++number;
    if (r != LogFile::kLine) {
      warn_(where(file, number) + ": the line is too long and is skipped");
      continue;
    }
    ConfigWords words(line);
    if (!words.next(keyword)) continue;
    if (same_text(keyword, "include")) {
      if (words.next(word)) read(resolve_path(word), where(file, number));
    } else if (same_text(keyword, "node")) {
      // The address, and nothing after it.
      if (words.next(word)) links_.push_back({word, where(file, number)});
    } else if (same_text(keyword, "address")) {
      while (words.next(word)) addresses_.push_back({word, where(file, number)});
    } else if (same_text(keyword, "log")) {
      if (words.next(word)) log_ = resolve_path(word);
    } else if (same_text(keyword, "domain")) {
      domain_line(words, where(file, number));
    }
  }
  open_.pop_back();
}

void Reader::index_domains() {
  for (size_t i = 0; i < domains_.size(); ++i) {
    const Domain& d = domains_[i];
    domain_by_name_.emplace(lower_text(d.name), i);
    if (!d.alias_of.empty()) continue;
    domain_of_zone_.emplace(d.zone, i);
    if (!first_domain_) first_domain_ = &d;
  }
}

std::string Reader::canonical_domain(const std::string& name) const {
  std::string at = name;
  // Aliases of aliases, a few steps at most: a loop of them ends here.
  for (int step = 0; step < 8; ++step) {
    auto d = domain_by_name_.find(lower_text(at));
    if (d == domain_by_name_.end()) return at;
    const Domain& x = domains_[d->second];
    if (x.alias_of.empty()) return x.name;
    at = x.alias_of;
  }
  return at;
}

std::string Reader::default_domain(uint32_t zone) const {
  auto d = domain_of_zone_.find(zone);
  if (d != domain_of_zone_.end()) return domains_[d->second].name;
  return first_domain_ ? first_domain_->name : "";
}

// text as zone:net/node[.point]@domain, its missing zone or zone and net
// taken from main.
std::string Reader::complete(const std::string& text, const ftn::Address* main,
                             std::string& out) const {
  const std::string no = "is not an FTN address";
  size_t at = text.find('@');
  std::string local = text.substr(0, at);
  if (local.find(':') == std::string::npos && main) {
    char prefix[32];
    if (local.find('/') == std::string::npos)
      std::snprintf(prefix, sizeof prefix, "%u:%u/", main->zone, main->net);
    else
      std::snprintf(prefix, sizeof prefix, "%u:", main->zone);
    local.insert(0, prefix);
  }
  ftn::Address a;
  if (!ftn::parse_address(local, a)) return no;
  if (std::max({a.zone, a.net, a.node, a.point}) > kMaxAddressNumber)
    return "has a number over " + std::to_string(kMaxAddressNumber);
  std::string domain;
  if (at != std::string::npos) {
    domain = text.substr(at + 1);
    if (!domain_name(domain)) return no;
    domain = canonical_domain(domain);
  } else {
    domain = default_domain(a.zone);
  }
  out = ftn::to_string(a);
  if (!domain.empty()) out.append("@").append(domain);
  return "";
}

BinkdConfig Reader::result() {
  index_domains();
  BinkdConfig c;
  c.log = log_;
  ftn::Address main;
  bool have_main = false;
  std::string text;
  std::unordered_set<std::string> seen;
  for (const Raw& r : addresses_) {
    std::string why = complete(r.text, have_main ? &main : nullptr, text);
    if (!why.empty()) {
      warn_(r.place + ": " + r.text + " " + why + "; it is not taken as ours");
      continue;
    }
    if (!have_main) have_main = ftn::parse_address(text, main);
    if (seen.insert(text).second) c.addresses.push_back(text);
  }
  seen.clear();
  for (const Raw& r : links_) {
    // The word is not repeated: in a line typed wrong it could be a password.
    std::string why = complete(r.text, have_main ? &main : nullptr, text);
    if (why == "is not an FTN address") {
      warn_(r.place + ": the node line does not start with an FTN address; it is skipped");
      continue;
    }
    if (!why.empty()) {
      warn_(r.place + ": the node line's address " + why + "; it is skipped");
      continue;
    }
    if (seen.insert(text).second) c.links.push_back(text);
  }
  return c;
}

// The day of a rotated log's last dated line; INT64_MAX when it has none
// or the file gives no date.
int64_t last_line_day(const std::string& path, int64_t since_day) {
  int year = 0, month = 0, day = 0;
  if (!file_date(path, year, month, day)) return INT64_MAX;
  int64_t modified = ftn::days_from_civil(year, month, day);
  if (modified < since_day) return modified;
  LogFile f;
  if (!f.open(path)) return INT64_MAX;
  int last_month = 0, last_day = 0;
  std::string_view line;
  PrefixParser prefixes;
  for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;) {
    Prefix p;
    if (r == LogFile::kLine && prefixes.parse(line, p)) {
      last_month = p.month;
      last_day = p.day;
    }
  }
  if (last_month == 0) return INT64_MAX;
  if (last_month > month || (last_month == month && last_day > day)) --year;
  return ftn::days_from_civil(year, last_month, last_day);
}

}  // namespace

bool ConfigWords::next(std::string& word) {
  size_t i = 0;
  while (i < rest_.size() && is_blank(rest_[i])) ++i;
  if (i == rest_.size() || rest_[i] == '#') {
    rest_ = {};
    return false;
  }
  word.clear();
  bool quoted = false;
  while (i < rest_.size()) {
    char c = rest_[i];
    if (!quoted && is_blank(c)) break;
    ++i;
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i < rest_.size()) {
      char e = rest_[i++];
      if (e == 'x' && i < rest_.size() && digit_value(rest_[i], 16) >= 0) {
        int v = 0;
        for (int n = 0; n < 2 && i < rest_.size() && digit_value(rest_[i], 16) >= 0; ++n)
          v = v * 16 + digit_value(rest_[i++], 16);
        word += static_cast<char>(v);
      } else if (digit_value(e, 8) >= 0) {
        int v = digit_value(e, 8);
        for (int n = 1; n < 3 && i < rest_.size() && digit_value(rest_[i], 8) >= 0; ++n)
          v = v * 8 + digit_value(rest_[i++], 8);
        word += static_cast<char>(v);
      } else {
        word += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
    } else if (c == '%') {
      // %NAME% (or %NAME up to the word's end), %% a percent sign.
      size_t end = i;
      while (end < rest_.size() && rest_[end] != '%' && (quoted || !is_blank(rest_[end]))) ++end;
      std::string name(rest_.substr(i, end - i));
      bool closed = end < rest_.size() && rest_[end] == '%';
      i = closed ? end + 1 : end;
      if (closed && name.empty()) {
        word += '%';
      } else if (!name.empty()) {
        std::string value;
        if (os::getenv(name.c_str(), value)) word += value;
      }
    } else {
      word += c;
    }
  }
  rest_ = rest_.substr(i);
  return true;
}

std::string escape_hint(const std::string& path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "; the path holds a control character: binkd takes a single \\ for an escape "
             "(\\n a line break), so write each backslash of a path as \\\\";
  return "";
}

BinkdConfig read_binkd_config(const std::string& path,
                              const std::function<void(const std::string&)>& warn) {
  Reader reader(path, warn);
  reader.read(path, "");
  return reader.result();
}

std::vector<std::string> log_with_rotations(const std::string& log, int64_t since_day) {
  std::vector<std::string> newest_first;
  std::error_code ec;
  if (fs::exists(os::path(log), ec)) newest_first.push_back(log);
  // logrotate counts up from 1; a long gapless run is not a log's.
  for (int n = 1; n < 10000; ++n) {
    std::string plain = log + "." + std::to_string(n), gz = plain + ".gz";
    std::string file = fs::exists(os::path(plain), ec) ? plain
                       : fs::exists(os::path(gz), ec)  ? gz
                                                       : "";
    if (file.empty()) break;
    if (!newest_first.empty() && since_day != INT64_MIN &&
        last_line_day(file, since_day) < since_day)
      break;
    newest_first.push_back(file);
  }
  return {newest_first.rbegin(), newest_first.rend()};
}

}  // namespace ingest
