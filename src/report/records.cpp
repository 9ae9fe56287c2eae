/*
 * Reads session, link and transfer records from the text data files, one field after another in
 * the order of their lines. Fields a session report does not want are still read past, so the
 * reader stays in step with the record. A transfer record is first tried as a whole and read line
 * by line only when that fails.
 */
#include "report/records.h"

namespace dodove {

namespace {

void read_text(TextFileReader& in, ShortStr& field, unsigned fields, unsigned which) {
  if (fields & which)
    in.read_line(field);
  else
    in.skip_line();
}

// The number is read even when it is not wanted: a line without one takes the next line's, so
// passing over a single line could leave the reader at another place.
void read_value(TextFileReader& in, int32_t& field, unsigned fields, unsigned which) {
  const int32_t v = in.read_int();
  if (fields & which) field = v;
}

}  // namespace

void read_session_lines(TextFileReader& in, SessionRecord& r, unsigned fields, SessionFile file) {
  read_value(in, r.flags, fields, kFlagsValue);
  // Only the numbered file has this line; asking for it in the others would take the address line
  // and shift the fields after it.
  if (file == SessionFile::kNumbered) read_value(in, r.line_number, fields, kLineValue);
  read_text(in, r.address, fields, kAddressText);
  read_text(in, r.aka_list, fields, kAkaText);
  read_text(in, r.station_name, fields, kStationText);
  read_text(in, r.sysop_name, fields, kSysopText);
  read_text(in, r.mailer, fields, kMailerText);
  read_text(in, r.dce_speed, fields, kDceText);
  read_value(in, r.bytes_sent, fields, kBytesValues);
  read_value(in, r.bytes_received, fields, kBytesValues);
  read_value(in, r.cps, fields, kCpsValue);
  read_text(in, r.start_time, fields, kStartText);
  read_text(in, r.end_time, fields, kEndText);
  if (file == SessionFile::kLinks) read_value(in, r.session_count, fields, kCountValue);
}

void read_transfer(TextFileReader& in, TransferRecord& r) {
  RecordLines<17> s;
  int32_t v[16];
  // Neither r nor the reader's position changes until all 16 numbers have parsed, so the reads
  // below can start again at the address line.
  if (in.peek_lines<17>(s)) {
    bool plain = true;
    for (int i = 0; i < 16; ++i) plain &= plain_int(s[i + 1], &v[i]);
    if (plain) {
      r.address.assign_readable(s[0].view());
      // Same order as the reads below, and the two must change together: v[12], taken from s[13],
      // goes to netmail_count[1].
      int32_t* const fields[16] = {
          &r.netmail_received,  &r.netmail_sent,      &r.echomail_received, &r.echomail_sent,
          &r.files_received[0], &r.files_sent[0],     &r.files_received[1], &r.files_sent[1],
          &r.netmail_count[0],  &r.echomail_count[0], &r.files_count[0],    &r.files_count[1],
          &r.netmail_count[1],  &r.echomail_count[1], &r.files_count[2],    &r.files_count[3]};
      for (int i = 0; i < 16; ++i) *fields[i] = v[i];
      in.consume(s);
      return;
    }
  }
  // Reached when the 17 lines cannot be peeked or one of the numbers is not plain.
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
