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
#include "locked_file.h"
#include "os_file.h"

#if !defined(_WIN32)
#  include <sys/stat.h>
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

// Fills both structures from the same instant; false when either conversion fails. The Windows
// functions take their arguments in the opposite order.
bool broken_down(std::time_t t, std::tm& local, std::tm& utc) {
#if defined(_WIN32)
  return localtime_s(&local, &t) == 0 && gmtime_s(&utc, &t) == 0;
#else
  return localtime_r(&t, &local) && gmtime_r(&t, &utc);
#endif
}

// Local time's offset from UTC: the two wall clocks differ by at most a day.
int utc_offset_minutes(const std::tm& local, const std::tm& utc) {
  // Day numbers restart with the year, so across New Year only the direction counts. Local 1
  // January 01:30 against UTC 31 December 23:30 gives 1440 - 22 * 60 = 120 minutes.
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

// Gives the complete packet the first free XXXXXXXX.pkt name, starting from
// `first`; a name that is taken is never replaced.
std::string claim_packet_name(FreshFile& packet, const std::string& dir, uint32_t first) {
  for (uint32_t n = first, tries = 0; tries < 4096; ++n, ++tries) {
    std::string name = os::utf8(os::path(dir) / (hex8(n) + ".pkt"));
    if (packet.link_as(name)) return name;
  }
  throw std::runtime_error("no free packet name in the folder " + dir);
}

#if !defined(_WIN32)
// A packet that carries a password is for the tosser alone: its owner may
// read it, and the group of the folder when that is not ours (the tosser's
// group, as Debian's ftn), or nobody else.
void keep_to_tosser(int fd, const std::string& dir) {
  struct stat folder {
  }, file{};
  if (::stat(dir.c_str(), &folder) != 0 || ::fstat(fd, &file) != 0) return;
  mode_t mode = 0600;
  if (folder.st_gid != ::getegid() &&
      (file.st_gid == folder.st_gid || ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) == 0))
    mode = 0640;
  ::fchmod(fd, mode);
}
#endif

// The last message serial used for packets of a folder, kept in a file of
// its own there: runs that start in the same sixteenth of a second take
// serials one after the other, never the same, and a clock set back
// repeats none. A dot first, so no tosser takes it for anything.
constexpr const char* kSerialFile = ".dodove-msgid";

uint32_t reserve_serials(const std::string& dir, uint32_t from_clock, size_t count) {
  const std::string path = os::utf8(os::path(dir) / kSerialFile);
  auto fail = [&path] {
    throw std::runtime_error("cannot keep the message serials in " + path + ": " +
                             std::strerror(errno));
  };
  LockedFile f;
  if (!f.open(path, true) || !f.lock(0, true)) fail();
  std::string text;
  if (!f.read_start(text, 16)) fail();
  uint32_t first = from_clock;
  unsigned last = 0;
  char end = 0;
  // Serials go round after 2^32: the clock is taken when it is ahead of
  // the last one by less than half the circle.
  if (std::sscanf(text.c_str(), "%8x%c", &last, &end) == 2 && end == '\n' &&
      static_cast<int32_t>(from_clock - last) <= 0)
    first = last + 1;
  if (!f.replace(hex8(first + static_cast<uint32_t>(count - 1)) + "\n")) fail();
  return first;
}

}  // namespace

PostingTime posting_time_now() {
  int64_t now = sixteenths_now();
  std::time_t seconds = static_cast<std::time_t>(now / 16);
  PostingTime t;
  // The low 32 bits of the same clock reading that gives the seconds, so the serial and the header
  // time agree.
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
    // Unsigned, so that bytes from 0x80 up pass instead of counting as negative and below the
    // blank.
    auto b = static_cast<unsigned char>(c);
    if (b <= ' ' || b == 0x7F) return false;
  }
  return true;
}

void check_writable_folder(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(os::path(dir), ec)) throw std::runtime_error("no folder " + dir);
  FreshFile probe(os::path(dir), "dodove-probe-", ".tmp", "in " + dir);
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

  const size_t count = posted.parts.size();
  const uint32_t first = reserve_serials(posting.dir, when.serial, count);
  remove_stale_files(os::path(posting.dir), "dodove-", ".tmp");
  FreshFile temp(os::path(posting.dir), "dodove-" + hex8(first) + "-", ".tmp", "in " + posting.dir,
                 posting.password.empty() ? 0666 : 0600);
#if !defined(_WIN32)
  if (!posting.password.empty()) keep_to_tosser(temp.fd(), posting.dir);
#endif
  std::FILE* f = temp.get();
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  auto put = [f](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), f); };

  PacketHeader header{
      posting.from,          posting.to, when.local, posting.password, posting.revision_major,
      posting.revision_minor};
  put(packet_header(header));
  for (size_t i = 0; i < count; ++i) {
    MessageHeader m{posting.from,      posting.to,
                    when.local,        posting.to_name,
                    posting.from_name, part_subject(posting.subject, i + 1, count)};
    put(packed_message_header(m));
    posted.last_serial = first + static_cast<uint32_t>(i);
    put(echo_head(frame, posted.last_serial));
    copy_part_text(report, posted.parts[i], put);
    put(echo_tail(frame));
  }
  put(packet_end());
  temp.flush("the packet in " + posting.dir);
  posted.path = claim_packet_name(temp, posting.dir, first);
  return posted;
}

}  // namespace publish
