#include "binkd_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "address.h"
#include "calendar.h"
#include "log_file.h"
#include "log_line.h"
#include "text.h"

namespace fs = std::filesystem;

namespace ingest {

namespace {

// binkd refuses a ninth nested include.
constexpr size_t kMaxIncludeDepth = 8;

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
      : warn_(warn), top_dir_(fs::path(top).parent_path()) {}

  void read(const std::string& file, const std::string& included_from);
  BinkdConfig result();

 private:
  struct Raw {
    std::string text, place;
  };

  std::string resolve_path(const std::string& p) const {
    fs::path path(p);
    return path.is_relative() ? (top_dir_ / path).string() : p;
  }
  std::string canonical_domain(const std::string& name) const;
  std::string default_domain(uint32_t zone) const;
  bool complete(const std::string& text, const ftn::Address* main, std::string& out) const;

  const std::function<void(const std::string&)>& warn_;
  fs::path top_dir_;
  std::vector<std::string> open_;  // the files being read, outermost first, canonical
  std::vector<Raw> addresses_, links_;
  std::vector<Domain> domains_;
  std::string log_;
};

void Reader::read(const std::string& file, const std::string& included_from) {
  std::string from = included_from.empty() ? "" : " (included from " + included_from + ")";
  std::error_code ec;
  if (fs::is_directory(file, ec))
    throw std::runtime_error("cannot read the binkd configuration " + file + from +
                             ": it is a folder");
  std::string canonical = fs::weakly_canonical(file, ec).string();
  if (ec) canonical = file;
  if (std::find(open_.begin(), open_.end(), canonical) != open_.end())
    throw std::runtime_error("the binkd configuration " + file + from +
                             " is already being read: its includes loop");
  if (open_.size() > kMaxIncludeDepth)
    throw std::runtime_error("the binkd configuration " + file + from +
                             " nests includes deeper than " + std::to_string(kMaxIncludeDepth) +
                             " files, as binkd does not allow");
  LogFile f;
  errno = 0;
  if (!f.open(file))
    throw std::runtime_error("cannot read the binkd configuration " + file + from + ": " +
                             std::strerror(errno != 0 ? errno : ENOENT));
  open_.push_back(canonical);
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
      Domain d;
      std::string second, third;
      if (!words.next(d.name) || !words.next(second) || !words.next(third)) continue;
      uint64_t zone = 0;
      if (same_text(second, "alias-for"))
        d.alias_of = third;
      else if (!parse_u64(third, zone) || zone > UINT32_MAX)
        continue;
      d.zone = static_cast<uint32_t>(zone);
      domains_.push_back(std::move(d));
    }
  }
  open_.pop_back();
}

std::string Reader::canonical_domain(const std::string& name) const {
  std::string at = name;
  // Aliases of aliases, a few steps at most: a loop of them ends here.
  for (int step = 0; step < 8; ++step) {
    auto d = std::find_if(domains_.begin(), domains_.end(),
                          [&](const Domain& x) { return same_text(x.name, at); });
    if (d == domains_.end()) return at;
    if (d->alias_of.empty()) return d->name;
    at = d->alias_of;
  }
  return at;
}

std::string Reader::default_domain(uint32_t zone) const {
  const Domain* first = nullptr;
  for (const Domain& d : domains_) {
    if (!d.alias_of.empty()) continue;
    if (d.zone == zone) return d.name;
    if (!first) first = &d;
  }
  return first ? first->name : "";
}

// text as zone:net/node[.point]@domain, its missing zone or zone and net
// taken from main.
bool Reader::complete(const std::string& text, const ftn::Address* main, std::string& out) const {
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
  if (!ftn::parse_address(local, a)) return false;
  std::string domain;
  if (at != std::string::npos) {
    domain = text.substr(at + 1);
    if (domain.empty()) return false;
    for (char c : domain)
      if (static_cast<unsigned char>(c) <= ' ') return false;
    domain = canonical_domain(domain);
  } else {
    domain = default_domain(a.zone);
  }
  out = ftn::to_string(a);
  if (!domain.empty()) out.append("@").append(domain);
  return true;
}

BinkdConfig Reader::result() {
  BinkdConfig c;
  c.log = log_;
  ftn::Address main;
  bool have_main = false;
  std::string text;
  for (const Raw& r : addresses_) {
    if (!complete(r.text, have_main ? &main : nullptr, text)) {
      warn_(r.place + ": " + r.text + " is not an FTN address; it is not taken as ours");
      continue;
    }
    if (!have_main) have_main = ftn::parse_address(text, main);
    if (std::find(c.addresses.begin(), c.addresses.end(), text) == c.addresses.end())
      c.addresses.push_back(text);
  }
  for (const Raw& r : links_) {
    // The word is not repeated: in a line typed wrong it could be a password.
    if (!complete(r.text, have_main ? &main : nullptr, text)) {
      warn_(r.place + ": the node line does not start with an FTN address; it is skipped");
      continue;
    }
    if (std::find(c.links.begin(), c.links.end(), text) == c.links.end()) c.links.push_back(text);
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
        const char* value = std::getenv(name.c_str());
        if (value) word += value;
      }
    } else {
      word += c;
    }
  }
  rest_ = rest_.substr(i);
  return true;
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
  if (fs::exists(log, ec)) newest_first.push_back(log);
  // logrotate counts up from 1; a long gapless run is not a log's.
  for (int n = 1; n < 10000; ++n) {
    std::string plain = log + "." + std::to_string(n), gz = plain + ".gz";
    std::string file = fs::exists(plain, ec) ? plain : fs::exists(gz, ec) ? gz : "";
    if (file.empty()) break;
    if (!newest_first.empty() && since_day != INT64_MIN &&
        last_line_day(file, since_day) < since_day)
      break;
    newest_first.push_back(file);
  }
  return {newest_first.rbegin(), newest_first.rend()};
}

}  // namespace ingest
