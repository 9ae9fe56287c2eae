// dodove post: a report file into an echo area, as one packet for the
// tosser. The same options on dodove stats post the reports it makes.
#include "post.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "commands.h"
#include "packet_file.h"

#ifndef DODOVE_VERSION
#  error "DODOVE_VERSION names the command's version"
#endif

namespace cli {

namespace {

// The tables are code-page-437 box drawing.
constexpr const char* kCharset = "CP437 2";

// Turns a parse failure into exit code 2 with the option's name in the message, so one function
// serves both --from-address and --to-address.
publish::FtnAddress address_of(const std::string& text, const char* option) {
  auto a = publish::parse_ftn_address(text);
  if (!a)
    throw Failure{
        2, std::string(option) + " wants an address zone:net/node or zone:net/node.point: " + text};
  return *a;
}

// A text for a header field or a line of its own: a control byte would end
// it early or break the line. A secret is not shown in the message.
void check_text(const std::string& text, const char* option, bool secret = false) {
  for (char c : text) {
    // The cast matters where char is signed: a code-page-437 letter such as 0x81 would be negative
    // there, count as below a blank and be refused. As an unsigned byte it is 129 and passes,
    // while a tab (9) is still refused.
    auto b = static_cast<unsigned char>(c);
    if (b < ' ' || b == 0x7F)
      throw Failure{2, std::string(option) + " holds a control byte" + (secret ? "" : ": " + text)};
  }
}

// Checks the options and copies them into a Posting in one pass, throwing at the first bad one. It
// runs twice for one post, first from check_packet_args for its refusals alone and then from
// write_packet for its result, so it must stay free of side effects.
publish::Posting posting_of(const PacketArgs& a) {
  if (a.area.empty() || a.from_address.empty())
    throw Failure{2, "--pkt wants --area TAG and --from-address ADDRESS"};
  if (!publish::valid_area_tag(a.area))
    throw Failure{2,
                  "--area wants an echo tag without blanks or control bytes: \"" + a.area + "\""};
  publish::Posting p;
  p.dir = a.dir;
  p.area = a.area;
  p.from = address_of(a.from_address, "--from-address");
  // An absent --to-address leaves p.to as Posting initialises it; an empty text is never handed to
  // the parser.
  if (!a.to_address.empty()) p.to = address_of(a.to_address, "--to-address");
  // The password itself goes into no message.
  if (a.password.size() > publish::kPasswordSize)
    throw Failure{2, "--pkt-password is " + std::to_string(a.password.size()) +
                         " characters long; a packet password has at most 8"};
  check_text(a.password, "--pkt-password", true);
  p.password = a.password;
  check_text(a.from_name, "--from-name");
  check_text(a.to_name, "--to-name");
  check_text(a.subject, "--subject");
  check_text(a.origin, "--origin");
  p.from_name = a.from_name;
  p.to_name = a.to_name;
  p.subject = a.subject;
  p.origin = a.origin;
  p.program = std::string("dodove ") + DODOVE_VERSION;
  p.charset = kCharset;
  // A version "2.5.1" gives 2 and 5, since the scan stops after the second number. A part that
  // cannot be read stays 0, and each is narrowed to one byte, so a part must stay below 256.
  unsigned major = 0, minor = 0;
  std::sscanf(DODOVE_VERSION, "%u.%u", &major, &minor);
  p.revision_major = static_cast<uint8_t>(major);
  p.revision_minor = static_cast<uint8_t>(minor);
  p.max_message_bytes = a.max_message_bytes;
  return p;
}

}  // namespace

// The options keep references to the fields of a, which therefore has to outlive the parse, not
// just this call. The initial values in PacketArgs are the defaults that the help text captures.
void add_packet_options(CLI::App* sub, PacketArgs& a, bool required) {
  auto* pkt = sub->add_option("--pkt", a.dir,
                              "write the report as an echomail packet into DIR, the tosser's "
                              "local inbound")
                  ->type_name("DIR");
  auto* area = sub->add_option("--area", a.area, "the echo area's tag")->type_name("TAG");
  auto* from = sub->add_option("--from-address", a.from_address, "our address in the messages")
                   ->type_name("Z:N/F[.P]");
  // The remaining options are gathered here only so that the loop below can tie each of them to
  // --pkt.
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
                      "the packet password the tosser expects (at most 8 characters)")
          ->type_name("PW"),
      sub->add_option("--max-message-bytes", a.max_message_bytes,
                      "split a larger report between its tables into several messages")
          ->capture_default_str()
          ->check(CLI::PositiveNumber)
          ->type_name("N"),
  };
  if (required) {
    pkt->required();
    area->required();
    from->required();
  } else {
    // This direction makes --area without --pkt a parse error. The reverse, --pkt without --area
    // or --from-address, passes the parser and is refused by posting_of.
    area->needs(pkt);
    from->needs(pkt);
    for (auto* o : more) o->needs(pkt);
  }
}

bool packet_wanted(const PacketArgs& a) {
  return !a.dir.empty();
}

void check_packet_args(const PacketArgs& a) {
  if (!packet_wanted(a)) return;
  // The result is dropped on purpose: the call is made for what it throws. It comes before the
  // folder check, so a bad value is reported with code 2 even when the folder is unusable too.
  posting_of(a);
  try {
    publish::check_writable_folder(a.dir);
  } catch (const std::runtime_error& e) {
    throw Failure{1, std::string("--pkt: ") + e.what()};
  }
}

void write_packet(const std::string& report, const PacketArgs& a, uint64_t from) {
  if (!packet_wanted(a)) return;
  publish::Posting posting = posting_of(a);
  // Binary mode keeps the CR LF pairs as they are and makes the offset `from` a plain count of the
  // file's bytes.
  std::ifstream in(report, std::ios::binary);
  if (!in) throw Failure{1, "cannot read the report file " + report};
  publish::PostingTime when = publish::posting_time_now();
  publish::Posted posted;
  try {
    posted = publish::write_packet(in, posting, when, from);
  } catch (const std::runtime_error& e) {
    throw Failure{1, std::string(e.what()) + " (" + report + "): no packet written"};
  }
  // Oversized parts are only warned about: by now the packet has been written, with each such
  // table whole in its own message.
  for (const auto& part : posted.parts)
    if (part.oversized)
      std::fprintf(stderr,
                   "dodove: %s: a table or chart of %llu bytes cannot be split; its message is "
                   "over --max-message-bytes\n",
                   report.c_str(), static_cast<unsigned long long>(part.text_bytes));
  std::fprintf(stderr, "dodove: %s: %zu message%s to %s\n", posted.path.c_str(),
               posted.parts.size(), posted.parts.size() == 1 ? "" : "s", posting.area.c_str());
  // The next run's serials start after the last one used here.
  publish::wait_past_serial(posted.last_serial);
}

void add_post_command(CLI::App& app, const SetUp&) {
  auto report = std::make_shared<std::string>();
  // The callback runs during the parse, after this function has returned. Its copies of the two
  // pointers keep the report name and the arguments alive for the options bound to them.
  auto args = std::make_shared<PacketArgs>();
  auto* sub = app.add_subcommand("post", "post a report file into an echo area as a packet");
  sub->add_option("report", *report, "the report file (code page 437)")
      ->required()
      ->type_name("REPORT");
  add_packet_options(sub, *args, true);
  sub->callback([report, args] {
    check_packet_args(*args);
    write_packet(*report, *args);
  });
}

}  // namespace cli
