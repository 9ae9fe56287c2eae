#include "report/records.h"

namespace dodove {

namespace {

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
