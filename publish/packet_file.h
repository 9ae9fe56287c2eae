// One packet file in a tosser's inbound: the report's messages, written
// under a temporary name and renamed to a new XXXXXXXX.pkt when complete, so
// a tosser never reads half a packet and no packet is overwritten.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "packet.h"
#include "packet_split.h"

namespace publish {

struct Posting {
  std::string dir;
  std::string area;
  FtnAddress from;
  FtnAddress to;
  std::string from_name;
  std::string to_name;
  std::string subject;
  std::string origin;
  std::string password;
  std::string program;  // "dodove 27.0.0"
  std::string charset;  // the CHRS value, e.g. "CP437 2"
  uint8_t revision_major = 0;
  uint8_t revision_minor = 0;
  // The most bytes of text a message carries, kludges and origin included;
  // a single table larger than that still goes whole into one message.
  uint64_t max_message_bytes = 16384;
};

// The moment of writing: the headers' local time, and the first MSGID
// serial, from the clock in sixteenths of a second. 2^32 sixteenths are
// eight and a half years, so a serial comes back only after that.
struct PostingTime {
  LocalTime local;
  uint32_t serial = 0;
};

PostingTime posting_time_now();

// Returns once the clock has passed the sixteenth `serial`, so that a run
// started after this one gets later serials than every one used here.
void wait_past_serial(uint32_t serial);

// An area tag has at least one byte, and no blank or control byte.
bool valid_area_tag(std::string_view tag);

struct Posted {
  std::string path;          // the .pkt written
  std::vector<Part> parts;   // one a message, in order
  uint32_t last_serial = 0;  // of the last message
};

// Writes one packet of the report's messages (one, or the parts of a report
// over the limit, subjects ending [1/N] … [N/N]) into posting.dir. The
// serials start at when.serial, or after the last one a packet of the
// folder took when that is later (the folder's .dodove-msgid keeps it), so
// posts at the same moment never share one. Throws
// std::runtime_error naming the file when the folder cannot be written or
// the report read, or when the report is empty from `from` on; nothing is
// left behind then.
Posted write_packet(std::istream& report, const Posting& posting, const PostingTime& when,
                    uint64_t from = 0);

// Makes and removes a file in dir, to learn before any work whether a
// packet (or a page) can be written there; throws std::runtime_error when
// not: "no folder DIR", or "cannot write in DIR: " and the reason.
void check_writable_folder(const std::string& dir);

}  // namespace publish
