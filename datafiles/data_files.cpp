#include "data_files.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace datafiles {

std::string online_text(int64_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

class LineFile {
 public:
  explicit LineFile(const std::string& path)
      : path_(path), f_(path, std::ios::binary | std::ios::trunc) {}
  void text(const std::string& s) { f_ << s << "\r\n"; }
  void number(int64_t v) { f_ << v << "\r\n"; }
  void finish() {
    if (!f_.flush()) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
  std::ofstream f_;
};

namespace {

void session_fields(LineFile& f, const SessionData& s) {
  f.text(s.address);
  f.text(s.akas);
  f.text(s.station);
  f.text(s.sysop);
  f.text(s.mailer);
  f.text(s.dce);
  f.number(s.sent);
  f.number(s.received);
  f.number(s.cps);
  f.text(s.start);
  f.text(s.end);
}

}  // namespace

SessionFileWriter::SessionFileWriter(const std::string& path, bool numbered)
    : f_(std::make_unique<LineFile>(path)), numbered_(numbered) {}

SessionFileWriter::~SessionFileWriter() = default;

void SessionFileWriter::add(const SessionData& s) {
  f_->number(s.flags);
  if (numbered_) f_->number(s.line);
  session_fields(*f_, s);
}

void SessionFileWriter::finish() {
  f_->finish();
}

void write_session_file(const std::string& path, const std::vector<SessionData>& sessions) {
  SessionFileWriter f(path, false);
  for (const auto& s : sessions) f.add(s);
  f.finish();
}

void write_numbered_session_file(const std::string& path,
                                 const std::vector<SessionData>& sessions) {
  SessionFileWriter f(path, true);
  for (const auto& s : sessions) f.add(s);
  f.finish();
}

void write_link_file(const std::string& path, const std::vector<LinkData>& links) {
  LineFile f(path);
  for (const auto& l : links) {
    f.number(l.flags);
    f.text(l.address);
    f.text(l.akas);
    f.text(l.station);
    f.text(l.sysop);
    f.text(l.mailer);
    f.text(l.dce);
    f.number(l.sent);
    f.number(l.received);
    f.number(l.cps);
    f.text(l.online);
    f.text(l.last_end);
    f.number(l.sessions);
  }
  f.finish();
}

void write_transfer_file(const std::string& path, const std::vector<TransferData>& links) {
  LineFile f(path);
  for (const auto& t : links) {
    f.text(t.address);
    for (int32_t v : {t.netmail_received, t.netmail_sent, t.echomail_received, t.echomail_sent,
                      t.files_received[0], t.files_sent[0], t.files_received[1], t.files_sent[1],
                      t.netmail_count[0], t.echomail_count[0], t.files_count[0], t.files_count[1],
                      t.netmail_count[1], t.echomail_count[1], t.files_count[2], t.files_count[3]})
      f.number(v);
  }
  f.finish();
}

namespace {

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

void put_stamp(std::string& out, const Stamp& s) {
  for (uint16_t v :
       {s.year, s.month, s.day_of_week, s.day, s.hour, s.minute, s.second, s.milliseconds})
    put16(out, v);
}

}  // namespace

void write_lines_file(const std::string& path, const std::vector<LineData>& lines) {
  std::string bytes;
  for (const auto& l : lines) {
    std::string name = l.name.substr(0, 255);
    std::string rec;
    rec += static_cast<char>(name.size());
    rec += name;
    rec.resize(256, '\0');
    rec += static_cast<char>(l.hours ? 1 : 0);
    put_stamp(rec, l.from);
    put_stamp(rec, l.to);
    put16(rec, l.number);
    bytes += rec;  // 291 bytes
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace datafiles
