// The web pages of dodove stats and dodove view in a real browser. Headless
// Chromium loads a copy of each page with a measuring script added (the
// page itself has none), which writes what the browser made of it into the
// DOM that --dump-dom prints: the elements, the text of every block and the
// box of every line. A screenshot of the page itself is kept in the build
// tree, and the block and box glyphs of adjacent lines must touch in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codepage.h"
#include "support/files.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kArtifacts = ARTIFACTS;

using support::read_file;
using support::write_file;

// ---- Programs, bounded in time ----

// Runs argv in a process group of its own, standard output and error into
// files, with env overriding the environment. After it ends, or when the
// limit passes, whatever is left of its group is killed: a browser leaves
// helper processes. Returns the exit status, or -1 on a timeout.
int run(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
        const std::map<std::string, std::string>& env, std::chrono::seconds limit) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
  }
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
    return -1;
  }
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) ended = true;
    if (w < 0) break;
    if (!ended) std::this_thread::sleep_for(20ms);
  }
  // The group's id is the program's own process id.
  kill(-pid, SIGKILL);
  if (!ended) {
    waitpid(pid, &status, 0);
    ADD_FAILURE() << argv[0] << " did not end within " << limit.count() << " s";
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int dodove(const std::vector<std::string>& args, const std::string& name) {
  std::vector<std::string> argv{DODOVE_COMMAND};
  argv.insert(argv.end(), args.begin(), args.end());
  fs::path err = kArtifacts / (name + ".stderr");
  int rc = run(argv, kArtifacts / (name + ".stdout"), err, {}, 60s);
  EXPECT_EQ(rc, 0) << "dodove " << args[0] << ": " << read_file(err);
  return rc;
}

// Headless Chromium with a new empty profile (and home) for each start.
class Chromium {
 public:
  explicit Chromium(std::string name) : name_(std::move(name)) {
    profile_ = kArtifacts / (name_ + ".profile");
    fs::remove_all(profile_);
    fs::create_directories(profile_ / "home");
  }
  ~Chromium() { fs::remove_all(profile_); }

  // Runs with args after the common ones; returns standard output.
  std::string operator()(const std::vector<std::string>& args) {
    std::vector<std::string> argv{CHROMIUM,
                                  "--headless",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--disable-extensions",
                                  "--user-data-dir=" + (profile_ / "data").string(),
                                  "--force-device-scale-factor=1",
                                  "--hide-scrollbars"};
    // Its sandbox cannot start as root.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), args.begin(), args.end());
    fs::path out = kArtifacts / (name_ + ".chromium.stdout");
    fs::path err = kArtifacts / (name_ + ".chromium.stderr");
    int rc = run(argv, out, err,
                 {{"HOME", (profile_ / "home").string()},
                  {"XDG_CONFIG_HOME", (profile_ / "home").string()},
                  {"XDG_CACHE_HOME", (profile_ / "home").string()},
                  {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
                 90s);
    EXPECT_EQ(rc, 0) << "chromium: " << read_file(err);
    fs::remove_all(profile_ / "data");
    return read_file(out);
  }

 private:
  std::string name_;
  fs::path profile_;
};

std::string file_url(const fs::path& p) {
  std::string url = "file://";
  for (char c : fs::absolute(p).string()) {
    if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/-_.~", c)) {
      url += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      url += hex;
    }
  }
  return url;
}

// ---- What the browser measured ----

// Writes, one item a line: every element's tag ("E"), each block's number
// of child nodes and elements ("P") and text ("T", percent-encoded), each
// block line's length and box ("L"), the heading's text ("H") and the
// page's height ("S"), into a <pre id="measure"> added at the end.
constexpr const char* kMeasure = R"(<script>
(function () {
  var out = [];
  var all = document.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) out.push('E ' + all[i].tagName);
  var pres = document.querySelectorAll('main pre');
  for (var p = 0; p < pres.length; p++) {
    var pre = pres[p];
    out.push('P ' + p + ' ' + pre.childNodes.length + ' ' + pre.children.length);
    out.push('T ' + p + ' ' + encodeURIComponent(pre.textContent));
    if (pre.childNodes.length != 1 || pre.firstChild.nodeType != 3) continue;
    var t = pre.firstChild, s = t.data, at = 0, line = 0;
    while (at < s.length) {
      var end = s.indexOf('\n', at);
      if (end < 0) end = s.length;
      if (end > at) {
        var r = document.createRange();
        r.setStart(t, at);
        r.setEnd(t, end);
        var b = r.getBoundingClientRect();
        out.push('L ' + p + ' ' + line + ' ' + (end - at) + ' ' + b.left + ' ' + b.top + ' ' +
                 b.width + ' ' + b.height);
      }
      line++;
      at = end + 1;
    }
  }
  var h = document.querySelector('h1');
  out.push('H ' + encodeURIComponent(h ? h.textContent : ''));
  out.push('S ' + document.documentElement.scrollHeight);
  var m = document.createElement('pre');
  m.id = 'measure';
  m.textContent = out.join('\n');
  document.body.appendChild(m);
})();
</script>
)";

std::string percent_decoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct LineBox {
  size_t chars = 0;
  double left = 0, top = 0, width = 0, height = 0;
};

struct Measured {
  std::vector<std::string> elements;
  std::vector<std::pair<int, int>> nodes;        // child nodes and elements of each block
  std::vector<std::string> texts;                // each block's text
  std::map<std::pair<int, int>, LineBox> lines;  // (block, line)
  std::string heading;
  int height = 0;
};

Measured measure(const std::string& dom) {
  Measured m;
  const std::string open = "<pre id=\"measure\">";
  size_t at = dom.find(open);
  EXPECT_NE(at, std::string::npos) << "no measurements in the page:\n" << dom.substr(0, 2000);
  if (at == std::string::npos) return m;
  at += open.size();
  std::istringstream in(dom.substr(at, dom.find("</pre>", at) - at));
  std::string kind;
  while (in >> kind) {
    if (kind == "E") {
      std::string tag;
      in >> tag;
      m.elements.push_back(tag);
    } else if (kind == "P") {
      int p, nodes, elements;
      in >> p >> nodes >> elements;
      m.nodes.emplace_back(nodes, elements);
    } else if (kind == "T") {
      int p;
      std::string text;
      in >> p >> text;
      m.texts.push_back(percent_decoded(text));
    } else if (kind == "L") {
      int p, line;
      LineBox b;
      in >> p >> line >> b.chars >> b.left >> b.top >> b.width >> b.height;
      m.lines[{p, line}] = b;
    } else if (kind == "H") {
      std::string text;
      in >> text;
      m.heading = percent_decoded(text);
    } else if (kind == "S") {
      in >> m.height;
    } else {
      ADD_FAILURE() << "unknown measurement " << kind;
      break;
    }
  }
  return m;
}

// ---- The screenshot ----

struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> pixels;
  int luma(int x, int y) const {
    const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
  }
};

uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// An 8-bit RGB or RGBA PNG without interlacing, as Chromium writes them.
Image load_png(const fs::path& path) {
  Image img;
  std::string png = read_file(path);
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    ADD_FAILURE() << path << " is not a PNG";
    return img;
  }
  std::string data;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t n = be32(png, at);
    std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      img.width = static_cast<int>(be32(png, at + 8));
      img.height = static_cast<int>(be32(png, at + 12));
      int depth = png[at + 16], color = png[at + 17], interlace = png[at + 20];
      if (depth != 8 || (color != 2 && color != 6) || interlace != 0) {
        ADD_FAILURE() << path << ": depth " << depth << ", colour type " << color << ", interlace "
                      << interlace;
        return Image{};
      }
      img.channels = color == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      data += png.substr(at + 8, n);
    }
    at += 12 + n;
  }
  size_t stride = static_cast<size_t>(img.width) * img.channels;
  std::vector<unsigned char> raw((stride + 1) * img.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()) !=
          Z_OK ||
      size != raw.size()) {
    ADD_FAILURE() << path << ": bad image data";
    return Image{};
  }
  img.pixels.resize(stride * img.height);
  int bpp = img.channels;
  for (int y = 0; y < img.height; ++y) {
    int filter = raw[y * (stride + 1)];
    const unsigned char* in = &raw[y * (stride + 1) + 1];
    unsigned char* row = &img.pixels[y * stride];
    const unsigned char* up = y > 0 ? &img.pixels[(y - 1) * stride] : nullptr;
    for (size_t x = 0; x < stride; ++x) {
      int a = x >= static_cast<size_t>(bpp) ? row[x - bpp] : 0;
      int b = up ? up[x] : 0;
      int c = up && x >= static_cast<size_t>(bpp) ? up[x - bpp] : 0;
      int pred = 0;
      switch (filter) {
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          pred = (a + b) / 2;
          break;
        case 4: {
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
      }
      row[x] = static_cast<unsigned char>(in[x] + pred);
    }
  }
  return img;
}

// ---- The checks ----

std::vector<std::u16string> lines_of(const std::string& utf8) {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    i += n;
    if (cp == '\n')
      lines.emplace_back();
    else
      lines.back() += static_cast<char16_t>(cp);
  }
  return lines;
}

bool one_of(char16_t c, std::u16string_view set) {
  return set.find(c) != std::u16string_view::npos;
}

// Glyphs that reach the bottom of their cell, and the top.
constexpr std::u16string_view kDown = u"│║┤╡╢╣├╞╟╠┼╪╫╬┐┌╗╔╖╓╕╒┬╤╥╦█▌▐▄";
constexpr std::u16string_view kUp = u"│║┤╡╢╣├╞╟╠┼╪╫╬└┘╚╝╙╜╘╛┴╧╨╩█▌▐▀";

struct Seams {
  int pairs = 0;   // vertically adjacent glyphs that should touch
  int broken = 0;  // of those, how many leave a light row between them
  std::string first;
};

// Every pair of glyphs in the same column of adjacent lines that reach
// towards each other must be joined in the image: from three quarters down
// the upper cell to a quarter down the lower one (past the middles, where
// double lines leave a light row, and within half blocks), each row of
// pixels must have a dark one within the column.
Seams seams(const Measured& m, const Image& img, double advance) {
  Seams s;
  for (size_t p = 0; p < m.texts.size(); ++p) {
    auto lines = lines_of(m.texts[p]);
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
      auto upper = m.lines.find({static_cast<int>(p), static_cast<int>(k)});
      auto lower = m.lines.find({static_cast<int>(p), static_cast<int>(k + 1)});
      if (upper == m.lines.end() || lower == m.lines.end()) continue;
      size_t n = std::min(lines[k].size(), lines[k + 1].size());
      for (size_t col = 0; col < n; ++col) {
        if (!one_of(lines[k][col], kDown) || !one_of(lines[k + 1][col], kUp)) continue;
        ++s.pairs;
        double x0 = upper->second.left + col * advance;
        int from = static_cast<int>(std::lround(upper->second.top + upper->second.height * 3 / 4));
        int to = static_cast<int>(std::lround(lower->second.top + lower->second.height / 4));
        bool joined = true;
        for (int y = from; y <= to && joined; ++y) {
          bool dark = false;
          for (int x = static_cast<int>(std::ceil(x0)); x < static_cast<int>(x0 + advance); ++x)
            if (x >= 0 && x < img.width && y >= 0 && y < img.height && img.luma(x, y) < 128)
              dark = true;
          joined = dark;
        }
        if (!joined && s.broken++ == 0)
          s.first = "block " + std::to_string(p) + ", lines " + std::to_string(k) + "-" +
                    std::to_string(k + 1) + ", column " + std::to_string(col);
      }
    }
  }
  return s;
}

// The width of one character: that of the longest line over its length.
double advance_of(const Measured& m) {
  const LineBox* longest = nullptr;
  for (const auto& [key, box] : m.lines)
    if (!longest || box.chars > longest->chars) longest = &box;
  return longest ? longest->width / longest->chars : 0;
}

struct PageCase {
  std::string name;
  fs::path page, report;
  std::string title;
  size_t facts;
  std::vector<std::string> literals;  // texts the page must show as they are
  bool tables_even;                   // every table's lines are the same length
  ftn::CodePage code_page;            // the report's
};

std::string with_measure(const std::string& page) {
  std::string copy = page;
  size_t body = copy.rfind("</body>");
  EXPECT_NE(body, std::string::npos);
  copy.insert(body, kMeasure);
  return copy;
}

constexpr int kWidth = 1000;

void check_page(const PageCase& c) {
  std::string page = read_file(c.page);
  ASSERT_FALSE(page.empty()) << c.page;
  size_t blocks = 0;
  for (size_t at = 0; (at = page.find("<pre>", at)) != std::string::npos; ++at) ++blocks;

  fs::path copy = kArtifacts / (c.name + ".measure.html");
  write_file(copy, with_measure(page));
  Chromium chromium(c.name);
  std::string dom =
      chromium({"--window-size=" + std::to_string(kWidth) + ",1000", "--dump-dom", file_url(copy)});
  write_file(kArtifacts / (c.name + ".dom.html"), dom);
  Measured m = measure(dom);

  // The elements are the page's own and nothing else: the texts made none.
  std::vector<std::string> want{"HTML",  "HEAD", "META",   "META", "TITLE",
                                "STYLE", "BODY", "HEADER", "H1"};
  if (c.facts > 0) want.push_back("DL");
  for (size_t i = 0; i < c.facts; ++i) {
    want.push_back("DT");
    want.push_back("DD");
  }
  want.push_back("MAIN");
  want.insert(want.end(), blocks, "PRE");
  want.push_back("SCRIPT");  // the measuring one
  EXPECT_EQ(m.elements, want);
  EXPECT_EQ(m.heading, c.title);
  ASSERT_EQ(m.texts.size(), blocks);
  for (const auto& [nodes, elements] : m.nodes) {
    EXPECT_EQ(nodes, 1);
    EXPECT_EQ(elements, 0);
  }

  // The blocks hold the report, converted, letter for letter.
  std::string text;
  for (const auto& t : m.texts) text += t;
  std::string report = read_file(c.report);
  ASSERT_FALSE(report.empty());
  EXPECT_TRUE(text == ftn::to_utf8(report, c.code_page))
      << "the page's text differs from the report";
  for (const auto& literal : c.literals)
    EXPECT_NE(text.find(literal), std::string::npos) << literal;
  EXPECT_NE(text.find(" ♦  Legend:"), std::string::npos);

  // Every line is its length times one advance wide, starts where the
  // others of its block start, and the lines follow at one pitch.
  double advance = advance_of(m);
  ASSERT_GT(advance, 5.0);
  std::map<int, double> block_left;
  const LineBox* before = nullptr;
  std::pair<int, int> before_key{-1, -1};
  double pitch = 0;
  for (const auto& [key, box] : m.lines) {
    EXPECT_NEAR(box.width, box.chars * advance, 0.1)
        << "block " << key.first << ", line " << key.second << " (" << box.chars << " chars)";
    auto [it, first] = block_left.emplace(key.first, box.left);
    if (!first) {
      EXPECT_NEAR(box.left, it->second, 0.01) << "block " << key.first;
    }
    if (before && before_key.first == key.first && before_key.second + 1 == key.second) {
      double step = box.top - before->top;
      if (pitch == 0) pitch = step;
      EXPECT_NEAR(step, pitch, 0.1) << "block " << key.first << ", line " << key.second;
    }
    before = &box;
    before_key = key;
  }

  // Each table (a box from its top-left corner to its bottom-left one)
  // renders every line at one width: its edges line up.
  if (c.tables_even) {
    int tables = 0;
    for (size_t p = 0; p < m.texts.size(); ++p) {
      auto lines = lines_of(m.texts[p]);
      double width = -1;
      for (size_t k = 0; k < lines.size(); ++k) {
        const std::u16string& line = lines[k];
        size_t first = line.find_first_not_of(u' ');
        char16_t g = first == std::u16string::npos ? u' ' : line[first];
        if (g == u'╔') width = 0;
        if (width < 0) continue;
        const LineBox& box = m.lines.at({static_cast<int>(p), static_cast<int>(k)});
        if (width == 0) width = box.width;
        EXPECT_EQ(box.width, width) << "block " << p << ", line " << k;
        if (g == u'╚') {
          width = -1;
          ++tables;
        }
      }
    }
    EXPECT_GE(tables, 8);
  }

  // The screenshot, of the page itself, kept beside it.
  ASSERT_GT(m.height, 100);
  fs::path shot = kArtifacts / (c.name + ".png");
  fs::remove(shot);
  chromium({"--window-size=" + std::to_string(kWidth) + "," + std::to_string(m.height),
            "--screenshot=" + shot.string(), file_url(c.page)});
  Image img = load_png(shot);
  ASSERT_EQ(img.width, kWidth);
  ASSERT_EQ(img.height, m.height);
  Seams s = seams(m, img, advance);
  EXPECT_GE(s.pairs, 100);
  EXPECT_EQ(s.broken, 0) << "of " << s.pairs << " glyph pairs; first at " << s.first;
}

class BrowserPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists(CHROMIUM)) << "no chromium (Debian's chromium package): " << CHROMIUM;
    fs::create_directories(kArtifacts);
  }
};

TEST_F(BrowserPage, StatsOfALogWithMarkupInItsTexts) {
  fs::path report = kArtifacts / "stats.txt", page = kArtifacts / "stats.html";
  fs::remove(report);
  std::string title = "<i>Node</i> & \"its\" 'links'";
  ASSERT_EQ(dodove({"stats", MARKUP_LOG, "--year", "2026", "--report", report.string(), "--html",
                    page.string(), "--title", title, "--node", "2:5020/1"},
                   "stats"),
            0);
  check_page(
      {"stats",
       page,
       report,
       title,
       3,
       {"</pre><script>alert(1)", "<b>&amp;</b>", "Tom & Jerry's <BBS>", "a&lt;b \"c\"", "\"q\""},
       true,
       ftn::CodePage::cp437});
}

TEST_F(BrowserPage, ViewOfTheDemoReport) {
  fs::path demo = kArtifacts / "demo", page = kArtifacts / "demo.html";
  fs::remove_all(demo);
  ASSERT_EQ(dodove({"demo", demo.string()}, "demo"), 0);
  ASSERT_EQ(dodove({"view", (demo / "report.txt").string(), "--html", page.string()}, "view"), 0);
  // Some of the demo's summary rows are a character wider than their table
  // (a CPS of seven characters), so its tables are not all even.
  check_page({"demo", page, demo / "report.txt", "report.txt", 3, {}, false, ftn::CodePage::cp437});
}

// A title and a node typed in UTF-8 (the locale's charset here) head the
// page as typed, a byte that is no UTF-8 as a '?', over a report in code
// page 437 and in 866; the report's letters show in its own code page.
TEST_F(BrowserPage, TypedTitleAndNodeOverReportsOf437And866) {
  setenv("LC_ALL", "C.UTF-8", 1);
  const std::string typed = "Статистика узла Jörg \xFF", title = "Статистика узла Jörg ?",
                    node = "2:5020/1 «Узел»";
  struct Case {
    const char* page;
    ftn::CodePage code_page;
    std::vector<std::string> literals;
  } cases[] = {
      {"437", ftn::CodePage::cp437, {"Jörg's Box"}},
      {"866", ftn::CodePage::cp866, {"Иван Сидоров"}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("typed-") + c.page;
    fs::path report = kArtifacts / (name + ".txt"), page = kArtifacts / (name + ".html");
    fs::remove(report);
    ASSERT_EQ(dodove({"stats", CHARSETS_LOG, "--year", "2026", "--codepage", c.page, "--report",
                      report.string(), "--html", page.string(), "--title", typed, "--node", node},
                     name),
              0);
    EXPECT_NE(read_file(page).find("<dd>2:5020/1 «Узел»</dd>"), std::string::npos) << c.page;
    check_page({name, page, report, title, 3, c.literals, false, c.code_page});
  }
}

// The seam check can fail: at a line height above the glyphs' height the
// blocks and lines of adjacent rows part.
TEST_F(BrowserPage, SeamsShowAtALooseLineHeight) {
  fs::path report = kArtifacts / "loose.txt", page = kArtifacts / "loose.html";
  fs::remove(report);
  ASSERT_EQ(dodove({"stats", MARKUP_LOG, "--year", "2026", "--report", report.string(), "--html",
                    page.string()},
                   "loose"),
            0);
  std::string html = read_file(page);
  size_t at = html.find("line-height:1.125");
  ASSERT_NE(at, std::string::npos);
  html.replace(at, 17, "line-height:1.4");
  write_file(page, html);
  fs::path copy = kArtifacts / "loose.measure.html";
  write_file(copy, with_measure(html));
  Chromium chromium("loose");
  Measured m = measure(chromium(
      {"--window-size=" + std::to_string(kWidth) + ",1000", "--dump-dom", file_url(copy)}));
  ASSERT_GT(m.height, 100);
  fs::path shot = kArtifacts / "loose.png";
  chromium({"--window-size=" + std::to_string(kWidth) + "," + std::to_string(m.height),
            "--screenshot=" + shot.string(), file_url(page)});
  Seams s = seams(m, load_png(shot), advance_of(m));
  EXPECT_GE(s.pairs, 100);
  EXPECT_GT(s.broken, s.pairs / 2);
}

// ---- The trend chart of the history ----

// Every bar of the page's charts: its chart (the svg's class and the
// figure's id), the value its title gives and its height as drawn; and
// whether any element loads something from outside.
constexpr const char* kMeasureBars = R"(<script>
(function () {
  var out = [];
  var bars = document.querySelectorAll('figure svg rect.bar');
  for (var i = 0; i < bars.length; i++) {
    var b = bars[i], svg = b.closest('svg'), fig = b.closest('figure');
    var t = b.querySelector('title').textContent;
    var v = t.substring(t.lastIndexOf(': ') + 2).split(' ')[0];
    out.push('B ' + fig.id + ' ' + svg.getAttribute('class') + ' ' + v + ' ' +
             b.getBoundingClientRect().height + ' ' + encodeURIComponent(t));
  }
  var all = document.getElementsByTagName('*');
  for (var k = 0; k < all.length; k++) {
    var e = all[k];
    if (e.tagName == 'SCRIPT') continue;
    ['src', 'href', 'xlink:href', 'data', 'srcset', 'poster'].forEach(function (a) {
      if (e.hasAttribute(a)) out.push('X ' + e.tagName + ' ' + a);
    });
    if (/^(LINK|IMG|IFRAME|OBJECT|EMBED|USE|IMAGE)$/i.test(e.tagName)) out.push('X ' + e.tagName);
  }
  var f = document.querySelector('figure');
  var r = f ? f.getBoundingClientRect() : null;
  out.push('F ' + (r ? r.top + ' ' + r.left : '-1 -1'));
  var m = document.createElement('pre');
  m.id = 'bars';
  m.textContent = out.join('\n');
  document.body.appendChild(m);
})();
</script>
)";

// A binkd log of `count[d]` sessions on each day d of the list, from
// 2:5020/1..5, each receiving 1000 bytes times its day's number.
std::string trend_log(const std::vector<std::pair<std::string, int>>& days) {
  std::string log;
  int pid = 100;
  for (const auto& [day, count] : days) {
    int n = std::stoi(day.substr(0, 2));
    for (int k = 0; k < count; ++k, ++pid) {
      char at[32];
      std::snprintf(at, sizeof at, "%s %02d:%02d", day.c_str(), 8 + k / 60, k % 60);
      // (Not "[" + std::to_string(pid): gcc 12 takes that for an overlapping
      // copy, -Wrestrict.)
      std::string p = std::string("[").append(std::to_string(pid)).append("] ");
      std::string node = std::to_string(1 + k % 5);
      std::string bytes = std::to_string(1000 * n);
      log += "+ " + std::string(at) + ":00 " + p + "incoming session with 192.0.2.9 (4000)\n";
      log += "+ " + std::string(at) + ":01 " + p + "addr: 2:5020/" + node + "@fidonet\n";
      log += "+ " + std::string(at) + ":02 " + p + "done (from 2:5020/" + node +
             "@fidonet, OK, S/R: 0/1 (0/" + bytes + " bytes))\n";
      log += "  " + std::string(at) + ":02 " + p + "session closed, quitting...\n";
    }
  }
  return log;
}

TEST_F(BrowserPage, TrendChartOfTheHistory) {
  // October and December of 2025, and March 2026 up to the 31st, "today":
  // the history reaches back past the 30 days, so the months show too.
  std::vector<std::pair<std::string, int>> days = {{"14 Oct", 4}, {"03 Dec", 6}, {"02 Mar", 1},
                                                   {"10 Mar", 3}, {"11 Mar", 7}, {"20 Mar", 2},
                                                   {"30 Mar", 5}, {"31 Mar", 1}};
  fs::path log = kArtifacts / "trend.log", db = kArtifacts / "trend.sqlite";
  fs::path report = kArtifacts / "trend.txt", page = kArtifacts / "trend.html";
  for (const fs::path& f : {db, report, page}) fs::remove(f);
  fs::remove(db.string() + "-wal");
  write_file(log, trend_log(days));
  ASSERT_EQ(dodove({"keep", log.string(), "--year", "2025", "--db", db.string()}, "trend-keep"), 0);
  const std::map<std::string, std::string> now = {{"DODOVE_NOW", "2026-03-31T12:00:00"}};
  int rc = run({DODOVE_COMMAND, "stats", "--db", db.string(), "--since", "2026-03-01", "--until",
                "today", "--report", report.string(), "--html", page.string()},
               kArtifacts / "trend.stdout", kArtifacts / "trend.stderr", now, 60s);
  ASSERT_EQ(rc, 0) << read_file(kArtifacts / "trend.stderr");
  std::string html = read_file(page);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // Above the reports.
  EXPECT_LT(html.find("<figure"), html.find("<pre>"));

  fs::path copy = kArtifacts / "trend.measure.html";
  std::string measured = html;
  measured.insert(measured.rfind("</body>"), kMeasureBars);
  write_file(copy, measured);
  Chromium chromium("trend");
  std::string dom =
      chromium({"--window-size=" + std::to_string(kWidth) + ",1000", "--dump-dom", file_url(copy)});
  write_file(kArtifacts / "trend.dom.html", dom);
  const std::string open = "<pre id=\"bars\">";
  size_t at = dom.find(open);
  ASSERT_NE(at, std::string::npos) << dom.substr(0, 2000);
  at += open.size();
  std::istringstream in(dom.substr(at, dom.find("</pre>", at) - at));

  struct Bar {
    double value, height;
    std::string title;
  };
  std::map<std::string, std::vector<Bar>> charts;  // "figure svg"
  std::vector<std::string> outside;
  double figure_top = -1, figure_left = -1;
  for (std::string kind; in >> kind;) {
    if (kind == "B") {
      std::string figure, svg, title;
      Bar b;
      in >> figure >> svg >> b.value >> b.height >> title;
      b.title = percent_decoded(title);
      charts[figure + " " + svg].push_back(b);
    } else if (kind == "X") {
      std::string rest;
      std::getline(in, rest);
      outside.push_back(rest);
    } else if (kind == "F") {
      in >> figure_top >> figure_left;
    }
  }
  EXPECT_TRUE(outside.empty()) << outside.front();
  const std::map<std::string, size_t> want_bars = {{"trend-days Sessions", 30},
                                                   {"trend-days Traffic", 30},
                                                   {"trend-months Sessions", 12},
                                                   {"trend-months Traffic", 12}};
  for (const auto& [chart, n] : want_bars) {
    const auto& bars = charts[chart];
    ASSERT_EQ(bars.size(), n) << chart;
    double top = 0, tallest = 0;
    for (const Bar& b : bars) {
      top = std::max(top, b.value);
      tallest = std::max(tallest, b.height);
    }
    ASSERT_GT(top, 0) << chart;
    EXPECT_NEAR(tallest, 100, 0.5) << chart;
    for (const Bar& b : bars) EXPECT_NEAR(b.height, b.value / top * tallest, 0.6) << b.title;
  }
  // The values themselves: 11 March had 7 sessions of 11000 bytes; the
  // first day shown is 2 March; March 2026 as a month had 19 sessions.
  const auto& day_sessions = charts["trend-days Sessions"];
  const auto& day_traffic = charts["trend-days Traffic"];
  EXPECT_EQ(day_sessions.front().title, "2026-03-02: 1 sessions");
  EXPECT_EQ(day_sessions[9].title, "2026-03-11: 7 sessions");
  EXPECT_EQ(day_traffic[9].title, "2026-03-11: 77000 bytes");
  EXPECT_EQ(day_sessions.back().title, "2026-03-31: 1 sessions");
  const auto& months = charts["trend-months Sessions"];
  EXPECT_EQ(months.front().title, "2025-04: 0 sessions");
  EXPECT_EQ(months[6].title, "2025-10: 4 sessions");
  EXPECT_EQ(months.back().title, "2026-03: 19 sessions");

  // The screenshot of the page itself, without any script: the tallest
  // day bar (11 March) is drawn in its blue.
  ASSERT_GE(figure_top, 0);
  fs::path shot = kArtifacts / "trend.png";
  fs::remove(shot);
  chromium({"--window-size=" + std::to_string(kWidth) + ",1000", "--screenshot=" + shot.string(),
            file_url(page)});
  Image img = load_png(shot);
  ASSERT_EQ(img.width, kWidth);
  int blue = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const unsigned char* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * img.channels];
      if (p[0] == 0x34 && p[1] == 0x65 && p[2] == 0xa4) ++blue;
    }
  // Every bar's area, in pixels: 14 wide, its height.
  double area = 0;
  for (const auto& [chart, bars] : charts)
    for (const Bar& b : bars) area += 14 * b.height;
  EXPECT_NEAR(blue, area, area * 0.05) << "blue pixels of the bars in the screenshot";
}

}  // namespace
