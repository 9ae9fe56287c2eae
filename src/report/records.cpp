/*
 * Reads session, link and transfer records from a text data file by taking one line per field in a
 * fixed order. The reads check no field names, so the sequence of calls is the file format:
 * adding, dropping or swapping one shifts the fields after it. The session readers differ only in
 * what they read around a shared run of eleven lines.
 */
#include "report/records.h"

namespace dodove {

namespace {

// Both branches consume one line, which keeps the following fields aligned whatever the mask
// holds.
void read_text(TextFileReader& in, ShortStr& field, unsigned texts, unsigned which) {
  if (texts & which)
    in.read_line(field);
  else
    in.skip_line();
}

void read_fields(TextFileReader& in, SessionRecord& r, unsigned texts) {
  read_text(in, r.address, texts, kAddressText);
  read_text(in, r.aka_list, texts, kAkaText);
  read_text(in, r.station_name, texts, kStationText);
  read_text(in, r.sysop_name, texts, kSysopText);
  read_text(in, r.mailer, texts, kMailerText);
  read_text(in, r.dce_speed, texts, kDceText);
  r.bytes_sent = in.read_int();
  r.bytes_received = in.read_int();
  r.cps = in.read_int();
  read_text(in, r.start_time, texts, kStartText);
  read_text(in, r.end_time, texts, kEndText);
}

}  // namespace

void read_session(TextFileReader& in, SessionRecord& r, unsigned texts) {
  r.flags = in.read_int();
  read_fields(in, r, texts);
}

void read_numbered_session(TextFileReader& in, SessionRecord& r, unsigned texts) {
  r.flags = in.read_int();
  r.line_number = in.read_int();
  read_fields(in, r, texts);
}

void read_link(TextFileReader& in, SessionRecord& r, unsigned texts) {
  read_session(in, r, texts);
  r.session_count = in.read_int();
}

void read_transfer(TextFileReader& in, TransferRecord& r) {
  in.read_line(r.address);
  r.netmail_received = in.read_int();
  r.netmail_sent = in.read_int();
  r.echomail_received = in.read_int();
  r.echomail_sent = in.read_int();
  r.files_received[0] = in.read_int();
  r.files_sent[0] = in.read_int();
  r.files_received[1] = in.read_int();
  r.files_sent[1] = in.read_int();
  // The counts come in two groups: index 0 with files 0 and 1, then index 1 with files 2 and 3.
  r.netmail_count[0] = in.read_int();
  r.echomail_count[0] = in.read_int();
  r.files_count[0] = in.read_int();
  r.files_count[1] = in.read_int();
  r.netmail_count[1] = in.read_int();
  r.echomail_count[1] = in.read_int();
  r.files_count[2] = in.read_int();
  r.files_count[3] = in.read_int();
}

}  // namespace dodove
