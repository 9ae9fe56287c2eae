#include "packet_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "fresh_file.h"

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace publish {

namespace {

using Sixteenths = std::chrono::duration<int64_t, std::ratio<1, 16>>;

int64_t sixteenths_now() {
  return std::chrono::duration_cast<Sixteenths>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool broken_down(std::time_t t, std::tm& local, std::tm& utc) {
#if defined(_WIN32)
  return localtime_s(&local, &t) == 0 && gmtime_s(&utc, &t) == 0;
#else
  return localtime_r(&t, &local) && gmtime_r(&t, &utc);
#endif
}

// Local time's offset from UTC: the two wall clocks differ by at most a day.
int utc_offset_minutes(const std::tm& local, const std::tm& utc) {
  int days = 0;
  if (local.tm_year != utc.tm_year)
    days = local.tm_year > utc.tm_year ? 1 : -1;
  else
    days = local.tm_yday - utc.tm_yday;
  return days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
}

std::string hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return buf;
}

// A file made for us alone (never one that was there), removed again unless
// kept.
class NewFile {
 public:
  NewFile(const std::string& dir, const std::string& stem) {
    file_ = create_fresh(dir, stem + "-", ".tmp", path_);
    if (!file_) {
      const int why = errno;
      path_.clear();
      throw std::runtime_error("cannot write in " + dir + ": " + std::strerror(why));
    }
  }
  ~NewFile() {
    if (file_) std::fclose(file_);
    if (!kept_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  std::FILE* file() { return file_; }
  const std::string& path() const { return path_; }

  // Flushes the file to the disk and closes it; throws when any write failed.
  void close() {
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
#if defined(_WIN32)
    ok = ok && _commit(_fileno(file_)) == 0;
#else
    ok = ok && fsync(fileno(file_)) == 0;
#endif
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) throw std::runtime_error("cannot write " + path_);
  }
  void keep() {
    kept_ = true;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool kept_ = false;
};

// Gives the complete packet the first free XXXXXXXX.pkt name, starting from
// `first`. A hard link fails where the name is taken, so no packet is
// replaced; where the file system has no hard links, a rename to a name not
// seen taken does.
std::string claim_packet_name(NewFile& temp, const std::string& dir, uint32_t first) {
  for (uint32_t n = first, tries = 0; tries < 4096; ++n, ++tries) {
    fs::path name = fs::path(dir) / (hex8(n) + ".pkt");
    std::error_code ec;
    fs::create_hard_link(temp.path(), name, ec);
    if (!ec) return name.string();  // the temporary name goes with NewFile
    if (fs::exists(name)) continue;
    fs::rename(temp.path(), name, ec);
    if (ec) throw std::runtime_error("cannot rename " + temp.path() + " to " + name.string());
    temp.keep();
    return name.string();
  }
  throw std::runtime_error("no free packet name in the folder " + dir);
}

}  // namespace

PostingTime posting_time_now() {
  int64_t now = sixteenths_now();
  std::time_t seconds = static_cast<std::time_t>(now / 16);
  PostingTime t;
  t.serial = static_cast<uint32_t>(now);
  std::tm local{}, utc{};
  if (broken_down(seconds, local, utc)) {
    t.local = LocalTime{local.tm_year + 1900,
                        local.tm_mon + 1,
                        local.tm_mday,
                        local.tm_hour,
                        local.tm_min,
                        local.tm_sec,
                        utc_offset_minutes(local, utc)};
  }
  return t;
}

void wait_past_serial(uint32_t serial) {
  for (;;) {
    // The distance forward from the clock to the serial, modulo 2^32.
    auto ahead = static_cast<int32_t>(serial - static_cast<uint32_t>(sixteenths_now()));
    if (ahead < 0) return;
    std::this_thread::sleep_for(Sixteenths(ahead + 1));
  }
}

bool valid_area_tag(std::string_view tag) {
  if (tag.empty()) return false;
  for (char c : tag) {
    auto b = static_cast<unsigned char>(c);
    if (b <= ' ' || b == 0x7F) return false;
  }
  return true;
}

void check_writable_folder(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("no folder " + dir);
  NewFile probe(dir, "dodove-probe");
  probe.close();
}

Posted write_packet(std::istream& report, const Posting& posting, const PostingTime& when,
                    uint64_t from) {
  EchoFrame frame{posting.area,    posting.from,   posting.program,
                  posting.charset, posting.origin, when.local.utc_offset_minutes};
  const uint64_t overhead = echo_head(frame, 0).size() + echo_tail(frame).size();
  const uint64_t budget =
      posting.max_message_bytes > overhead ? posting.max_message_bytes - overhead : 0;

  Posted posted;
  posted.parts = plan_parts(report, budget, from);
  if (posted.parts.empty()) throw std::runtime_error("the report is empty");

  NewFile temp(posting.dir, "dodove-" + hex8(when.serial));
  std::FILE* f = temp.file();
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  auto put = [f](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), f); };

  PacketHeader header{
      posting.from,          posting.to, when.local, posting.password, posting.revision_major,
      posting.revision_minor};
  put(packet_header(header));
  const size_t count = posted.parts.size();
  for (size_t i = 0; i < count; ++i) {
    MessageHeader m{posting.from,      posting.to,
                    when.local,        posting.to_name,
                    posting.from_name, part_subject(posting.subject, i + 1, count)};
    put(packed_message_header(m));
    posted.last_serial = when.serial + static_cast<uint32_t>(i);
    put(echo_head(frame, posted.last_serial));
    copy_part_text(report, posted.parts[i], put);
    put(echo_tail(frame));
  }
  put(packet_end());
  temp.close();
  posted.path = claim_packet_name(temp, posting.dir, when.serial);
  return posted;
}

}  // namespace publish
