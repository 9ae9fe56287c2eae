#include "binkd_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "calendar.h"
#include "file_times.h"
#include "ingest.h"

namespace fs = std::filesystem;

namespace ingest {
namespace {

// Collects the words until next returns false. An empty word written as "" is a word too, so the
// return value ends the loop and not an empty string.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> out;
  ConfigWords w(line);
  for (std::string word; w.next(word);) out.push_back(word);
  return out;
}

using Words = std::vector<std::string>;

TEST(ConfigWords, SplitsQuotesEscapesAndComments) {
  // In the escapes row \t is a tab, \x41 and \101 are both "A" (hex 41 and octal 101 are 65), \q
  // is plain "q", and a backslash at the end of the line stays. \x4 shows that one hex digit is
  // enough. In the last row a lone % vanishes, %% gives one, and \% keeps the sign without looking
  // up a variable.
  struct Case {
    const char* line;
    Words want;
  } cases[] = {
      {"node 2:5020/52 -nr host.example pw c",
       {"node", "2:5020/52", "-nr", "host.example", "pw", "c"}},
      {"\tNode\t1:2/3  \r", {"Node", "1:2/3"}},
      {"# a comment line", {}},
      {"   ", {}},
      {"sysname \"Ivan's # BBS\"   # the rest is a comment", {"sysname", "Ivan's # BBS"}},
      // '#' begins a comment only at the start of a word.
      {"node 2:1/1 - pa#ss", {"node", "2:1/1", "-", "pa#ss"}},
      {"a \"x\"#y b#c #d e", {"a", "x#y", "b#c"}},
      {"a\"b c\"d \"\" e", {"ab cd", "", "e"}},
      {"domain pascalnet d:\\\\fido\\\\outbound 115",
       {"domain", "pascalnet", "d:\\fido\\outbound", "115"}},
      {"p \"pa ss\\\"q\"", {"p", "pa ss\"q"}},
      {"e a\\tb\\x41\\101\\q\\", {"e", "a\tbAAq\\"}},
      {"e \\x4a\\x4", {"e", "J\x04"}},
      {"limit 50% 100%% \\%HOME\\%", {"limit", "50", "100%", "%HOME%"}},
  };
  for (const auto& c : cases) EXPECT_EQ(words_of(c.line), c.want) << c.line;
}

TEST(ConfigWords, PercentNamesTheEnvironment) {
  ::setenv("DODOVE_TEST_CFG", "a b", 1);
  ::unsetenv("DODOVE_TEST_UNSET");
  // The value is put in after the words are split: "a b" stays one word even without quotes. An
  // unset variable leaves nothing behind, so p and q close up to "pq".
  EXPECT_EQ(words_of("x %DODOVE_TEST_CFG% \"%DODOVE_TEST_CFG%/y\" p%DODOVE_TEST_UNSET%q"),
            (Words{"x", "a b", "a b/y", "pq"}));
  ::unsetenv("DODOVE_TEST_CFG");
}

// A temporary folder for each test, made before it and removed after it, with helpers that take
// names relative to that folder.
class ConfigFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("binkd-config-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same seed and test name give the same folder again, so leftovers of an interrupted run
    // are removed first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Makes the parent folders too, so names like sub/links.inc work. Binary mode keeps line ends as
  // given.
  std::string write(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  // Warnings add up over all reads within one test.
  BinkdConfig read(const std::string& name) {
    return read_binkd_config(path(name), [this](const std::string& w) { warnings_.push_back(w); });
  }
  // The message read_binkd_config throws, "" when it does not.
  std::string failure(const std::string& name) {
    // An exception of another type is not caught here and fails the test that called.
    try {
      read(name);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  fs::path dir_;
  std::vector<std::string> warnings_;
};

// A configuration binkd itself accepts: domains with aliases, several AKAs
// in and out of domains, node lines with and without passwords and flags,
// addresses binkd completes, includes in a subfolder.
const char* const kMain = R"(# binkd.cfg
log logs/binkd   # relative to this folder
Domain fidonet outb 2
domain pascalnet outb 115
domain fido alias-for fidonet
domain pascal alias-for pascalnet
address 2:5020/1@fidonet 2:5020/1.5 115:1/1 1:2/3@fido
sysname "Ivan's # BBS"
sysop "Ivan"
location "Here"
nodeinfo 115200,TCP,BINKP
inbound inb
inbound-nonsecure inb
node 2:5020/52 -nr -md host.example:24555 "Secret Pw#1" c
NODE	5020/60 - secretpw60
node 70 -
node 2:5020/80.1@fido -ip * in80,pkt80,out80 h
include sub/links.inc
node 2:5020/52 - -
)";
// Its include says sub/more.inc although this text is itself stored in sub: relative includes
// count from the folder of the main configuration, not from that of the including file. The alias
// pascal must become pascalnet here as well, so domains declared in the main file hold for
// included ones.
const char* const kLinks = R"(# nodes with passwords
node 115:5/5@pascal - "pw 5"
node 7:7/7
include sub/more.inc
)";
const char* const kMore = R"(node 2:9999/1 -bw 10k/20k - pw9999
)";

TEST_F(ConfigFolder, ReadsAddressesLinksAndLogThroughIncludes) {
  write("binkd.cfg", kMain);
  write("sub/links.inc", kLinks);
  write("sub/more.inc", kMore);
  BinkdConfig c = read("binkd.cfg");
  EXPECT_EQ(c.log, (dir_ / "logs/binkd").string());
  // 115:1/1 gets pascalnet from the zone 115 on that domain line, and the alias @fido is written
  // out as fidonet.
  EXPECT_EQ(c.addresses, (Words{"2:5020/1@fidonet", "2:5020/1.5@fidonet", "115:1/1@pascalnet",
                                "1:2/3@fidonet"}));
  // Short addresses are completed from our own: 5020/60 gains zone 2, and 70 gains 2:5020. 7:7/7
  // has a zone that no domain line names and falls to fidonet. 2:5020/52 is configured twice but
  // listed once, at its first place.
  EXPECT_EQ(c.links, (Words{"2:5020/52@fidonet", "2:5020/60@fidonet", "2:5020/70@fidonet",
                            "2:5020/80.1@fidonet", "115:5/5@pascalnet", "7:7/7@fidonet",
                            "2:9999/1@fidonet"}));
  EXPECT_TRUE(warnings_.empty());
}

// binkd -d: binkd's own dump of the configuration it read, run in the
// folder (where binkd looks for relative paths).
std::string binkd_dump(const fs::path& dir, const std::string& cfg) {
  // The time limit keeps a hanging binkd from blocking the tests. Its error output is joined in,
  // so the caller can show why a configuration was refused.
  std::string command = "cd '" + dir.string() + "' && timeout 20 binkd -d '" + cfg + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  // An empty dump has no node section, so the caller's ASSERT_NE stops the test.
  if (!p) return "";
  std::string all;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  pclose(p);
  return all;
}

// The first word of each indented line under a section of the dump, sorted.
Words dump_section(const std::string& dump, const std::string& section) {
  std::istringstream in(dump);
  Words out;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    ", 0) == 0) {
      // Without a second space find gives npos, and the count, still huge after subtracting 4,
      // takes the rest of the line.
      if (inside) out.push_back(line.substr(4, line.find(' ', 4) - 4));
    } else {
      // An unindented line ends one section and may begin the next. The space after the name keeps
      // "node" from matching a longer word such as "nodeinfo".
      inside = line.rfind(section + " ", 0) == 0;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ConfigFolder, AgreesWithBinkdsOwnReading) {
  if (std::system("binkd -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "binkd is not installed";
  write("binkd.cfg", kMain);
  write("sub/links.inc", kLinks);
  write("sub/more.inc", kMore);
  // The folders named in kMain must exist for binkd's run; read_binkd_config manages without them,
  // as the test above shows.
  for (const char* d : {"outb", "inb", "logs"}) fs::create_directories(dir_ / d);
  std::string dump = binkd_dump(dir_, "binkd.cfg");
  ASSERT_NE(dump.find("\nnode "), std::string::npos) << "binkd refused the configuration:\n"
                                                     << dump;
  BinkdConfig c = read("binkd.cfg");
  // Sorted copies, because dump_section sorts too: the comparison is about which entries there
  // are, not their order.
  Words links = c.links, addresses = c.addresses;
  std::sort(links.begin(), links.end());
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(dump_section(dump, "node"), links);
  EXPECT_EQ(dump_section(dump, "address"), addresses);
}

TEST_F(ConfigFolder, SkipsANodeLineWithoutAnAddressAndNamesNoPassword) {
  write("binkd.cfg",
        "address 2:5020/1@fidonet\nnode not-an-address - Hunter2Secret\nnode - Hunter2Secret\n"
        "node 2:5020/7@ - x\nnode 2:5020/8\naddress 2:5020/1.x\n");
  BinkdConfig c = read("binkd.cfg");
  EXPECT_EQ(c.links, Words{"2:5020/8"});  // no domain line, so no domain
  ASSERT_EQ(warnings_.size(), 4u);
  for (const auto& w : warnings_) EXPECT_EQ(w.find("Hunter2"), std::string::npos) << w;
  EXPECT_NE(warnings_[0].find("binkd.cfg:6: 2:5020/1.x is not an FTN address"), std::string::npos)
      << warnings_[0];
  for (int line = 2; line <= 4; ++line)
    EXPECT_NE(warnings_[line - 1].find("binkd.cfg:" + std::to_string(line) + ": the node line"),
              std::string::npos)
        << warnings_[line - 1];
}

TEST_F(ConfigFolder, RefusesMissingIncludesLoopsAndDeepNesting) {
  write("missing.cfg", "node 1:1/1\ninclude nowhere.inc\n");
  EXPECT_NE(
      failure("missing.cfg").find("nowhere.inc (included from " + path("missing.cfg") + ":2)"),
      std::string::npos)
      << failure("missing.cfg");
  EXPECT_NE(failure("absent.cfg").find("cannot read the binkd configuration " + path("absent.cfg")),
            std::string::npos);
  fs::create_directories(dir_ / "folder.cfg");
  EXPECT_NE(failure("folder.cfg").find("Is a directory"), std::string::npos);

  write("loop.cfg", "include loop2.cfg\n");
  write("loop2.cfg", "include ./loop.cfg\n");
  EXPECT_NE(failure("loop.cfg").find("its includes loop"), std::string::npos)
      << failure("loop.cfg");

  // binkd reads eight nested includes and refuses a ninth.
  for (int n = 2; n <= 8; ++n) {
    char name[16], text[32];
    std::snprintf(name, sizeof name, "d%d.cfg", n);
    std::snprintf(text, sizeof text, "include d%d.cfg\n", n + 1);
    write(name, text);
  }
  write("d9.cfg", "node 2:9/9\n");
  write("d10.cfg", "node 2:10/10\n");
  write("eight.cfg", "include d2.cfg\n");  // d2 .. d9: eight deep
  EXPECT_EQ(read("eight.cfg").links, Words{"2:9/9"});
  write("d9.cfg", "include d10.cfg\n");
  EXPECT_NE(failure("eight.cfg").find("deeper than 8"), std::string::npos) << failure("eight.cfg");
}

// Inputs no binkd configuration is: each refused with a message before it
// is read, so none can hang the reader (a FIFO would wait for a writer,
// /dev/zero never ends), nor make it read files without end.
TEST_F(ConfigFolder, RefusesWhatIsNoRegularFileAndIncludesWithoutEnd) {
  ASSERT_EQ(::mkfifo(path("fifo.inc").c_str(), 0600), 0);
  write("zero.cfg", "node 1:1/1\ninclude /dev/zero\n");
  write("fifo.cfg", "include fifo.inc\n");
  for (const char* name : {"zero.cfg", "fifo.cfg"})
    EXPECT_NE(failure(name).find("(included from " + path(name) + ":"), std::string::npos)
        << failure(name);
  EXPECT_NE(failure("zero.cfg").find("/dev/zero (included from"), std::string::npos);
  EXPECT_NE(failure("fifo.cfg").find("it is not a regular file"), std::string::npos);
  EXPECT_NE(failure("fifo.inc").find("it is not a regular file"), std::string::npos);

  // A file included 300 times: each read is one of the 256 allowed.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "include once.inc\n";
  write("once.inc", "node 2:1/1\n");
  write("many.cfg", many);
  EXPECT_NE(failure("many.cfg").find("would read more than 256 files"), std::string::npos)
      << failure("many.cfg");
  write("some.cfg", many.substr(0, many.size() / 2));
  EXPECT_EQ(read("some.cfg").links, Words{"2:1/1"});
}

// An FTN address has 16 bits a number: a larger one is no link, and no
// address of ours.
TEST_F(ConfigFolder, SkipsAnAddressWithANumberOver65535) {
  write("binkd.cfg",
        "address 2:5020/1 2:70000/1\nnode 2:99999999/1 - pw\nnode 2:5020/65535.65535\n"
        "node 65536:1/1\nnode 2:5020/7\n");
  BinkdConfig c = read("binkd.cfg");
  EXPECT_EQ(c.addresses, Words{"2:5020/1"});
  EXPECT_EQ(c.links, (Words{"2:5020/65535.65535", "2:5020/7"}));
  ASSERT_EQ(warnings_.size(), 3u);
  EXPECT_NE(warnings_[0].find("binkd.cfg:1: 2:70000/1 has a number over 65535"), std::string::npos)
      << warnings_[0];
  for (int i : {1, 2}) {
    EXPECT_NE(warnings_[i].find("the node line's address has a number over 65535; it is skipped"),
              std::string::npos)
        << warnings_[i];
    EXPECT_EQ(warnings_[i].find("99999999"), std::string::npos) << warnings_[i];
  }
}

// Quotes and escapes let a domain line name a domain with blanks or
// control bytes, which no address can carry: the line is skipped, and the
// addresses it would name are completed as without it.
TEST_F(ConfigFolder, SkipsADomainLineWhoseNameHasBlanksOrControlBytes) {
  write("binkd.cfg",
        "domain fidonet outb 2\ndomain fido alias-for \"fido\\x0e net\"\n"
        "domain \"two words\" outb 3\naddress 2:5020/1 1:2/3@fido 3:1/1\nnode 3:2/2 -\n");
  BinkdConfig c = read("binkd.cfg");
  EXPECT_EQ(c.addresses, (Words{"2:5020/1@fidonet", "1:2/3@fido", "3:1/1@fidonet"}));
  EXPECT_EQ(c.links, Words{"3:2/2@fidonet"});
  ASSERT_EQ(warnings_.size(), 2u);
  for (int line : {2, 3})
    EXPECT_NE(warnings_[line - 2].find("binkd.cfg:" + std::to_string(line) +
                                       ": the domain's name has blanks or control bytes"),
              std::string::npos)
        << warnings_[line - 2];
}

// Node lines in their thousands, most of them again: each link once, in
// the order first met, whatever the case of their domains.
TEST_F(ConfigFolder, EachLinkOnceInTheOrderFirstMet) {
  std::string cfg = "domain fidonet x 2\ndomain FidoNet2 x 1\naddress 2:5020/1\n";
  Words want;
  for (int i = 0; i < 30000; ++i) {
    int node = i * 7919 % 10007;
    cfg += "node 2:5020/" + std::to_string(node) + (i % 2 ? "@FIDONET" : "") + " -\n";
    if (i < 10007) want.push_back("2:5020/" + std::to_string(node) + "@fidonet");
  }
  write("binkd.cfg", cfg);
  EXPECT_EQ(read("binkd.cfg").links, want);
}

// Each link of a link data file: its address, last end and session count.
Words links_of(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  Words lines, out;
  // Lines end in CRLF: getline takes off the \n and substr the \r.
  for (std::string line; std::getline(f, line, '\n');)
    lines.push_back(line.substr(0, line.size() - 1));
  for (size_t at = 0; at + 13 <= lines.size(); at += 13)
    out.push_back(lines[at + 1] + " [" + lines[at + 11] + "] " + lines[at + 12]);
  return out;
}

TEST_F(ConfigFolder, ConfiguredLinksAreListedAndOurOwnAddressesAreNot) {
  // The fixture log has sessions with 2:5020/52, 2:463/68 and others.
  Options o;
  o.year = 2026;
  // One link with a session in the log, one without that is given twice, and one that is also our
  // own address.
  o.configured_links = {"2:5020/52@fidonet", "2:5020/99@fidonet", "2:5020/1@fidonet",
                        "2:5020/99@fidonet"};
  o.own_addresses = {"2:5020/1@fidonet", "2:463/68@fidonet"};
  for (bool keep_domain : {false, true}) {
    o.keep_domain = keep_domain;
    OutputPaths out{path("s.dat"), path("n.dat"), path("l.dat"), path("t.dat"), path("x.dat")};
    Summary s =
        ingest_logs({std::string(INGEST_LOGS) + "/binkd.log"}, o, out, [](const std::string&) {});
    std::string at = keep_domain ? "@fidonet" : "";
    Words links = links_of(path("l.dat"));
    EXPECT_EQ(s.links, static_cast<int64_t>(links.size()));
    // A configured link without sessions is still listed, with an empty last end and a count of 0.
    EXPECT_NE(std::find(links.begin(), links.end(), "2:5020/99" + at + " [] 0"), links.end());
    EXPECT_NE(std::find(links.begin(), links.end(), "2:5020/52" + at + " [31 Dec 2026 06:00:04] 1"),
              links.end());
    for (const auto& l : links) {
      std::string address = l.substr(0, l.find(' '));
      EXPECT_NE(address, "2:463/68" + at) << "our own address is listed as a link";
      EXPECT_NE(address, "2:5020/1" + at) << "our own address is listed as a link";
    }
    std::ifstream transfer(path("t.dat"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(transfer)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("2:5020/99" + at + "\r\n"), std::string::npos);
    // Its sessions are still sessions.
    std::ifstream sessions(path("s.dat"), std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(sessions)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("2:463/68"), std::string::npos);
  }
}

// Adds log files with known days and modification times, the two things by which
// log_with_rotations picks files.
class Rotations : public ConfigFolder {
 protected:
  // A log file whose lines lie on the given days of December 2026, modified
  // at noon of the last day (as logrotate leaves it) unless modified says
  // otherwise.
  std::string log(const std::string& name, std::vector<int> days, int modified = 0) {
    std::string text;
    for (int d : days) {
      char line[64];
      std::snprintf(line, sizeof line, "+ %02d Dec 10:00:00 [1] x\n", d);
      text += line;
    }
    std::string p = path(name);
    // A name ending in .gz gets compressed contents; other names get plain text.
    if (name.size() > 3 && name.substr(name.size() - 3) == ".gz") {
      gzFile f = gzopen(p.c_str(), "wb");
      gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
      gzclose(f);
    } else {
      write(name, text);
    }
    // Comes after the writing, which would set the time anew. days must not be empty, since its
    // last entry is the default date.
    set_mtime(p, 2026, 12, modified != 0 ? modified : days.back());
    return p;
  }
  Words names(const std::vector<std::string>& files) const {
    Words out;
    for (const auto& f : files) out.push_back(fs::path(f).filename().string());
    return out;
  }
};

TEST_F(Rotations, OldestFirstAsFarBackAsSinceNeeds) {
  log("binkd", {22, 23, 24});
  log("binkd.1", {15, 18});
  log("binkd.2.gz", {8, 11});
  log("binkd.3.gz", {1, 4});
  log("binkd.5.gz", {1});  // after a gap: not logrotate's
  std::string base = path("binkd");
  struct Case {
    int64_t since;
    Words want;
  } cases[] = {
      {INT64_MIN, {"binkd.3.gz", "binkd.2.gz", "binkd.1", "binkd"}},
      {ftn::days_from_civil(2026, 12, 23), {"binkd"}},
      {ftn::days_from_civil(2026, 12, 18), {"binkd.1", "binkd"}},  // its last line's day
      {ftn::days_from_civil(2026, 12, 19), {"binkd"}},             // a day after it
      {ftn::days_from_civil(2026, 12, 9), {"binkd.2.gz", "binkd.1", "binkd"}},
      {ftn::days_from_civil(2025, 1, 1), {"binkd.3.gz", "binkd.2.gz", "binkd.1", "binkd"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(log_with_rotations(base, c.since)), c.want) << c.since;
}

TEST_F(Rotations, TheLastLineDecidesWhenTheDateIsLater) {
  // Copied without their times: modified later than their last lines.
  log("binkd", {22, 23, 24});
  log("binkd.1", {15, 18}, 24);
  log("binkd.2", {8, 11}, 24);
  EXPECT_EQ(names(log_with_rotations(path("binkd"), ftn::days_from_civil(2026, 12, 16))),
            (Words{"binkd.1", "binkd"}));
}

TEST_F(Rotations, WithoutTheCurrentLogTheNewestRotatedOneIsKept) {
  log("binkd.1", {15, 18});
  log("binkd.2.gz", {8, 11});
  EXPECT_EQ(names(log_with_rotations(path("binkd"), ftn::days_from_civil(2026, 12, 24))),
            Words{"binkd.1"});
  EXPECT_TRUE(log_with_rotations(path("nothing"), INT64_MIN).empty());
}

}  // namespace
}  // namespace ingest
