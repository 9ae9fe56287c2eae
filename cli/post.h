// Posting a report into an echo area: one FidoNet packet written into the
// tosser's local inbound (dodove post, and --pkt on dodove stats).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "codepage.h"
#include "packet_file.h"

namespace cli {

struct PacketArgs {
  std::string dir;
  std::string area;
  std::string from_address;
  std::string to_address;
  std::string from_name = "dodove";
  std::string to_name = "All";
  std::string subject = "Mailer statistics";
  std::string origin = "Mailer statistics by dodove";
  std::string password;
  std::string password_file;
  uint64_t max_message_bytes = 16384;
  ftn::CodePage page = ftn::CodePage::cp437;  // the report's, named in the messages
};

// --pkt DIR, --area TAG, --from-address … on sub; with `required` the first
// three must be given, else they are needed only with --pkt.
void add_packet_options(CLI::App* sub, PacketArgs& a, bool required);

bool packet_wanted(const PacketArgs& a);

// Reads the password from --pkt-password-file, then refuses, before
// anything is read or written, a value the packet cannot carry (exit 2), and
// a password file or a folder no packet can be written into that cannot be
// used (exit 1). Returns what the packet is written with; nothing without
// --pkt.
std::optional<publish::Posting> check_packet_args(PacketArgs& a);

// Writes the report file's bytes from offset `from` on as the messages of
// one packet into the posting's folder.
void write_packet(const std::string& report, const publish::Posting& posting, uint64_t from = 0);

}  // namespace cli
