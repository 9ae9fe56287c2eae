// dodove post: a report file into an echo area, as one packet for the
// tosser. The same options on dodove stats post the reports it makes.
#include "post.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

#include "commands.h"
#include "os_file.h"
#include "packet_file.h"

#ifndef DODOVE_VERSION
#  error "DODOVE_VERSION names the command's version"
#endif

namespace cli {

namespace {

// Turns a text that publish::packet_address does not accept into a Failure with exit code 2 that
// names the option, so --from-address and --to-address share one check and one message.
publish::FtnAddress address_of(const std::string& text, const char* option) {
  auto a = publish::packet_address(text);
  if (!a)
    throw Failure{
        2, std::string(option) + " wants an address zone:net/node or zone:net/node.point: " + text};
  return *a;
}

// A text for a header field or a line of its own: a control byte would end
// it early or break the line. A secret is not shown in the message.
void check_text(const std::string& text, const std::string& option, bool secret = false) {
  for (char c : text) {
    // Where plain char is signed, a byte from 0x80 up is negative and would count as less than a
    // blank; without the cast, every accented letter would be refused as a control byte.
    auto b = static_cast<unsigned char>(c);
    if (b < ' ' || b == 0x7F)
      throw Failure{2, option + " holds a control byte" + (secret ? "" : ": " + text)};
  }
}

// The first line of the password file, without its line end. No more is
// read than a password could fill, whatever the file is.
std::string read_password_file(const std::string& path) {
  // Asked before the open for a reason in words; the open below can still fail, and then errno
  // gives the reason.
  std::string why = read_problem(path);
  if (!why.empty()) throw Failure{1, "cannot read the password file " + path + ": " + why};
  // The unique_ptr closes the file on every way out, the throws below included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(os::fopen(path, "rb"), std::fclose);
  if (!f) throw Failure{1, "cannot read the password file " + path + ": " + std::strerror(errno)};
#if !defined(_WIN32)
  // The owner and the group (the tosser's, say) may read it; others need not.
  struct stat st {};
  // Asked of the open file, not of its path, so the mode belongs to the very file that is read. It
  // only warns: the password is used all the same.
  if (fstat(fileno(f.get()), &st) == 0 && (st.st_mode & S_IROTH))
    print_stderr(
        "dodove: every user can read the password file %s; chmod o-r %s keeps it to "
        "its owner and group\n",
        os::shown(path).c_str(), os::shown(path).c_str());
#endif
  // Larger than the 8 characters a packet password may have, so a line that is too long still
  // arrives too long and posting_of refuses it, instead of being cut to a wrong password here.
  char line[64];
  size_t n = std::fread(line, 1, sizeof line, f.get());
  if (std::ferror(f.get()))
    throw Failure{1, "cannot read the password file " + path + ": " + std::strerror(errno)};
  // Built with the count read, so a zero byte in the file stays in the text and check_text refuses
  // it later.
  std::string password(line, n);
  // Without a line feed find gives npos and min keeps the whole text. "secret\r\n" is 8 bytes with
  // the line feed at 7: cut to 7, then the carriage return goes and 6 remain.
  password.resize(std::min(password.size(), password.find('\n')));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

// Checks every value before it is converted or stored, and throws at the first bad one. It looks
// only at a.password, so a password from a file must already have been read into it, as
// check_packet_args does.
publish::Posting posting_of(const PacketArgs& a) {
  // On dodove post the parser demands both options, but where --pkt is optional it only refuses
  // them without --pkt. The opposite case, --pkt without them, is caught here.
  if (a.area.empty() || a.from_address.empty())
    throw Failure{2, "--pkt wants --area TAG and --from-address ADDRESS"};
  if (!publish::valid_area_tag(a.area))
    throw Failure{2,
                  "--area wants an echo tag without blanks or control bytes: \"" + a.area + "\""};
  publish::Posting p;
  p.dir = a.dir;
  p.area = a.area;
  p.from = address_of(a.from_address, "--from-address");
  // Without --to-address, p.to keeps the value a new Posting has.
  if (!a.to_address.empty()) p.to = address_of(a.to_address, "--to-address");
  // The password itself goes into no message.
  std::string password_from =
      a.password_file.empty() ? "--pkt-password" : "the password in " + a.password_file;
  if (a.password.size() > publish::kPasswordSize)
    throw Failure{2, password_from + " is " + std::to_string(a.password.size()) +
                         " characters long; a packet password has at most 8"};
  // The flag keeps the password out of the message; the other texts are shown in theirs. All are
  // checked as typed, before typed_text converts them.
  check_text(a.password, password_from, true);
  p.password = a.password;
  check_text(a.from_name, "--from-name");
  check_text(a.to_name, "--to-name");
  check_text(a.subject, "--subject");
  check_text(a.origin, "--origin");
  // Typed in the locale's charset, written in the report's code page, one
  // byte a character: the cuts to 35, 71 and 79 are cuts by characters.
  p.from_name = typed_text(a.from_name, a.page);
  p.to_name = typed_text(a.to_name, a.page);
  p.subject = typed_text(a.subject, a.page);
  p.origin = typed_text(a.origin, a.page);
  p.program = std::string("dodove ") + DODOVE_VERSION;
  p.charset = ftn::chrs_value(a.page);
  // Both start at 0, so a part that sscanf cannot read stays 0. A version "2.7.1" would give 2 and
  // 7; the rest is ignored.
  unsigned major = 0, minor = 0;
  std::sscanf(DODOVE_VERSION, "%u.%u", &major, &minor);
  p.revision_major = static_cast<uint8_t>(major);
  p.revision_minor = static_cast<uint8_t>(minor);
  p.max_message_bytes = a.max_message_bytes;
  return p;
}

}  // namespace

// The options write straight into the fields of a, so a must live until the command line has been
// parsed. The defaults shown in the help are the values a holds at this call.
void add_packet_options(CLI::App* sub, PacketArgs& a, bool required) {
  auto* pkt = sub->add_option("--pkt", a.dir,
                              "write the report as an echomail packet into DIR, the tosser's "
                              "local inbound")
                  ->type_name("DIR");
  auto* area = sub->add_option("--area", a.area, "the echo area's tag")->type_name("TAG");
  auto* from = sub->add_option("--from-address", a.from_address, "our address in the messages")
                   ->type_name("Z:N/F[.P]");
  // Building the array is what adds these options, whether or not `required` is set; the pointers
  // are kept only for the loop at the end, which ties them to --pkt.
  CLI::Option* more[] = {
      sub->add_option("--to-address", a.to_address, "the packet's destination (default 0:0/0)")
          ->type_name("Z:N/F[.P]"),
      sub->add_option("--from-name", a.from_name, "the messages' sender (at most 35 characters)")
          ->capture_default_str()
          ->type_name("NAME"),
      sub->add_option("--to-name", a.to_name, "the messages' addressee (at most 35 characters)")
          ->capture_default_str()
          ->type_name("NAME"),
      sub->add_option("--subject", a.subject,
                      "the subject (at most 71 characters; a split report's parts end [1/N])")
          ->capture_default_str()
          ->type_name("TEXT"),
      sub->add_option("--origin", a.origin, "the origin line's text")
          ->capture_default_str()
          ->type_name("TEXT"),
      sub->add_option("--pkt-password", a.password,
                      "the packet password the tosser expects (at most 8 characters); every "
                      "local user sees a command line, so --pkt-password-file is safer")
          ->type_name("PW"),
      sub->add_option("--pkt-password-file", a.password_file,
                      "read the packet password from the first line of FILE")
          ->type_name("FILE"),
      sub->add_option("--max-message-bytes", a.max_message_bytes,
                      "split a larger report between its tables into several messages")
          ->capture_default_str()
          ->check(CLI::PositiveNumber)
          ->type_name("N"),
  };
  // Without this the password from the file would silently replace the typed one in
  // check_packet_args.
  sub->get_option("--pkt-password")->excludes("--pkt-password-file");
  if (required) {
    pkt->required();
    area->required();
    from->required();
  } else {
    // This works one way only: --area without --pkt is a parse error, while --pkt without --area
    // passes the parser and is left to posting_of.
    area->needs(pkt);
    from->needs(pkt);
    for (auto* o : more) o->needs(pkt);
  }
}

// An empty folder name is the only mark that no packet is wanted; no separate flag is kept.
bool packet_wanted(const PacketArgs& a) {
  return !a.dir.empty();
}

std::optional<publish::Posting> check_packet_args(PacketArgs& a) {
  if (!packet_wanted(a)) return std::nullopt;
  // The password is stored back into a, which is why a is not const; posting_of then checks it
  // like a typed one.
  if (!a.password_file.empty()) a.password = read_password_file(a.password_file);
  publish::Posting posting = posting_of(a);
  try {
    // Comes last, when the values themselves have passed, and fails with exit code 1, not 2: the
    // command line is well formed but the folder cannot be used.
    publish::check_writable_folder(a.dir);
  } catch (const std::runtime_error& e) {
    throw Failure{1, std::string("--pkt: ") + e.what()};
  }
  return posting;
}

void write_packet(const std::string& report, const publish::Posting& posting, uint64_t from) {
  // Opened as binary because `from` and the message sizes count the file's bytes as they stand; a
  // text stream on Windows would change CR LF.
  std::ifstream in(os::path(report), std::ios::binary);
  if (!in) throw Failure{1, "cannot read the report file " + report + ": " + read_problem(report)};
  publish::PostingTime when = publish::posting_time_now();
  publish::Posted posted;
  try {
    posted = publish::write_packet(in, posting, when, from);
  } catch (const std::runtime_error& e) {
    // Adds the report's name, which the packet writer is not given and so cannot say itself.
    throw Failure{1, std::string(e.what()) + " (" + report + "): no packet written"};
  }
  // An oversized part is a warning, not a failure: the packet has been written by now, with that
  // part as one large message.
  for (const auto& part : posted.parts)
    if (part.oversized)
      print_stderr(
          "dodove: %s: a table or chart of %llu bytes cannot be split; its message is "
          "over --max-message-bytes\n",
          os::shown(report).c_str(), static_cast<unsigned long long>(part.text_bytes));
  print_stderr("dodove: %s: %zu message%s to %s\n", os::shown(posted.path).c_str(),
               posted.parts.size(), posted.parts.size() == 1 ? "" : "s", posting.area.c_str());
  // The next run's serials start after the last one used here.
  publish::wait_past_serial(posted.last_serial);
}

void add_post_command(CLI::App& app, const SetUp&) {
  // Shared pointers, because the parser fills both objects and the callback reads them after this
  // function has returned; the callback's copies keep them alive.
  auto report = std::make_shared<std::string>();
  auto args = std::make_shared<PacketArgs>();
  auto* sub = app.add_subcommand("post", "post a report file into an echo area as a packet");
  sub->add_option("report", *report, "the report file")->required()->type_name("REPORT");
  add_packet_options(sub, *args, true);
  add_codepage_option(sub, args->page,
                      "the code page the report is in, named in the messages' CHRS kludge");
  // The arguments are checked before the report is opened. No offset is passed, so the whole file
  // is posted.
  sub->callback([report, args] { write_packet(*report, *check_packet_args(*args)); });
}

}  // namespace cli
