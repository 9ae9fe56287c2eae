// Any bytes as a report posted as echomail: split into messages and
// written as a packet into a folder, as post and stats --pkt do, then read
// back. The packet is well-formed; its messages, in order, carry the
// report from the chosen line on as message text (every line end a CR, a
// NUL a blank), each framed by its kludges and origin and within the
// limit unless one block alone is larger; a cut falls only where the
// splitter allows one, and no two neighbouring parts would have fitted in
// one message. The first two bytes give the limit, the third the line the
// report is posted from.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "packet_file.h"
#include "publish/packet_reader.h"

namespace {

// The report's bytes from `from` on as message text.
std::string message_text(std::string_view r) {
  std::string out;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i] == '\r' && i + 1 < r.size() && r[i + 1] == '\n') continue;
    out += r[i] == '\n' ? '\r' : r[i] == '\0' ? ' ' : r[i];
  }
  if (!out.empty() && out.back() != '\r') out += '\r';
  return out;
}

// The line that ends just before offset `at` and the one that starts there.
std::string_view line_before(std::string_view r, size_t at) {
  size_t end = at;
  if (end > 0 && r[end - 1] == '\n') --end;
  if (end > 0 && r[end - 1] == '\r') --end;
  size_t start = end;
  while (start > 0 && r[start - 1] != '\n' && r[start - 1] != '\r') --start;
  return r.substr(start, end - start);
}

std::string_view line_at(std::string_view r, size_t at) {
  size_t end = r.find_first_of("\r\n", at);
  return r.substr(at, (end == std::string_view::npos ? r.size() : end) - at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string_view report(reinterpret_cast<const char*>(data) + 3, size - 3);
  // Line starts, to post from one of them.
  std::vector<size_t> starts = {0};
  for (size_t i = 0; i < report.size(); ++i)
    if ((report[i] == '\n' ||
         (report[i] == '\r' && (i + 1 == report.size() || report[i + 1] != '\n'))) &&
        i + 1 < report.size())
      starts.push_back(i + 1);
  const size_t from = starts[data[2] % starts.size()];

  static const fuzz::Scratch& dir = fuzz::scratch();
  publish::Posting posting;
  posting.dir = (dir.path("inbound")).string();
  std::filesystem::create_directories(posting.dir);
  posting.area = "BINKD.STAT";
  posting.from = {2, 5020, 1, 0};
  posting.from_name = "dodove";
  posting.to_name = "All";
  posting.subject = "Mailer statistics";
  posting.origin = "Fuzz node";
  posting.program = "dodove 27.0.0";
  posting.charset = "CP437 2";
  posting.max_message_bytes = 1 + (data[0] | data[1] << 8);
  const publish::PostingTime when{publish::LocalTime{2026, 12, 24, 19, 5, 36, 60}, 0x2d6d0000};
  const publish::EchoFrame frame{posting.area,    posting.from,   posting.program,
                                 posting.charset, posting.origin, 60};
  const std::string head0 = publish::echo_head(frame, 0);
  std::string tail = publish::echo_tail(frame);
  tail.pop_back();  // the NUL that ends the text
  const uint64_t overhead = head0.size() + tail.size() + 1;
  const uint64_t budget =
      posting.max_message_bytes > overhead ? posting.max_message_bytes - overhead : 0;

  const std::string want = message_text(report.substr(from));
  std::istringstream in{std::string(report)};
  publish::Posted posted;
  try {
    posted = publish::write_packet(in, posting, when, from);
  } catch (const std::runtime_error&) {
    fuzz::require(want.empty(), "only an empty report is refused");
    return 0;
  }
  fuzz::require(!want.empty(), "an empty report is refused");
  const std::string bytes = fuzz::read_file(posted.path);
  std::filesystem::remove(posted.path);
  auto p = packet_test::read_packet(bytes);
  fuzz::require(p.has_value(), "a well-formed packet");
  fuzz::require(p->messages.size() == posted.parts.size(), "a message a part");

  const size_t n = posted.parts.size();
  const uint32_t first = posted.last_serial - static_cast<uint32_t>(n - 1);
  std::string got;
  for (size_t i = 0; i < n; ++i) {
    const publish::Part& part = posted.parts[i];
    const std::string& text = p->messages[i].text;
    const std::string head = publish::echo_head(frame, first + static_cast<uint32_t>(i));
    fuzz::require(text.size() >= head.size() + tail.size() &&
                      text.compare(0, head.size(), head) == 0 &&
                      text.compare(text.size() - tail.size(), tail.size(), tail) == 0,
                  "each message framed by its kludges and origin");
    const std::string body = text.substr(head.size(), text.size() - head.size() - tail.size());
    fuzz::require(body.size() == part.text_bytes, "the part's size as planned");
    fuzz::require(part.oversized || part.text_bytes <= budget, "within the limit");
    fuzz::require(part.begin == (i == 0 ? from : posted.parts[i - 1].end) && part.end > part.begin,
                  "parts follow each other");
    if (i > 0) {
      fuzz::require(
          publish::may_cut_between(line_before(report, part.begin), line_at(report, part.begin)),
          "a cut only where one is allowed");
      const publish::Part& before = posted.parts[i - 1];
      fuzz::require(
          before.oversized || part.oversized || before.text_bytes + part.text_bytes > budget,
          "no two neighbours fit one message");
    }
    got += body;
  }
  fuzz::require(posted.parts.back().end == report.size(), "the report to its end");
  fuzz::require(got == want, "the messages carry the report");
  return 0;
}
