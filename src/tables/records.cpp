/*
 * Reads records from a text data file strictly in sequence, since nothing in the file names a
 * field. Flags come first, then the line number in numbered files, then the shared fields; a link
 * record ends with its session count.
 */
#include "tables/records.h"

namespace dodove {

namespace {

// This order is the file layout.
void read_fields(TextFileReader& in, SessionRecord& r) {
  in.read_line(r.address);
  in.read_line(r.aka_list);
  in.read_line(r.station_name);
  in.read_line(r.sysop_name);
  in.read_line(r.mailer);
  in.read_line(r.dce_speed);
  r.bytes_sent = in.read_int();
  r.bytes_received = in.read_int();
  r.cps = in.read_int();
  in.read_line(r.start_time);
  in.read_line(r.end_time);
}

}  // namespace

void read_session(TextFileReader& in, SessionRecord& r) {
  r.flags = in.read_int();
  read_fields(in, r);
}

void read_numbered_session(TextFileReader& in, SessionRecord& r) {
  r.flags = in.read_int();
  r.line_number = in.read_int();
  read_fields(in, r);
}

void read_link(TextFileReader& in, SessionRecord& r) {
  read_session(in, r);
  r.session_count = in.read_int();
}

}  // namespace dodove
