// The raw records of the exported interface: any byte values in the
// request and the options record of every report export, with data and
// report paths of length 0 to 255, through the built library as a host
// loads it. Options records are allocated at their exact size, so a read
// past one is caught.
//
// Input: export, data path kind, report path kind, frame path kind (of the
// set-up call made first), HostKind and CaptionVariant (8 bytes), the
// options record, then the bytes of any made-up file name.
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "support/library.h"

#ifndef DODOVE_LIBRARY
#  define DODOVE_LIBRARY ""
#endif
#ifndef DODOVE_GOLDEN
#  define DODOVE_GOLDEN ""
#endif

namespace {

namespace fs = std::filesystem;

struct Target {
  AnyFn fn;
  ReportCall call;
  const ReportFixture* fixture;
  std::string data;  // the fixture, copied into the scratch folder
};

struct Host {
  Host() : lib(fuzz::env_or("DODOVE_LIBRARY", DODOVE_LIBRARY)) {
    fuzz::require(lib.loaded(), "library loaded (DODOVE_LIBRARY)");
    Exports x(lib);
    fuzz::require(x.complete(), "set-up exports");
    ExtDLLNfo = x.ExtDLLNfo;
    fuzz::Scratch& s = fuzz::scratch();
    fs::create_directories(s.path("any"));
    const std::string golden = fuzz::env_or("DODOVE_GOLDEN", DODOVE_GOLDEN);
    s.file("frames", fuzz::read_file(fs::path(golden) / "data/frames_ascii.txt"));
    frames = s.path("frames").string();
    for (const ReportExport& e : kReportExports) {
      const ReportFixture* f = fixture_of(e.name);
      fuzz::require(f != nullptr, "every report export has a fixture");
      const bool reads_data = !(f->flags & kHostHandle);
      std::string bytes = reads_data ? fuzz::read_file(fs::path(golden) / f->data) : "";
      fuzz::require(!bytes.empty() || !reads_data, "fixture data found (DODOVE_GOLDEN)");
      std::string name = std::string("data-") + e.name;
      s.file(name, bytes);
      targets.push_back({lib.get<AnyFn>(e.name, e.ordinal), e.call, f, s.path(name).string()});
      fuzz::require(targets.back().fn != nullptr, "report export found");
    }
  }
  Library lib;
  Exports::ExtDLLNfoFn ExtDLLNfo = nullptr;
  std::string frames;
  std::vector<Target> targets;
};

Host& host() {
  static Host h;
  return h;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  // Up to n bytes into out; the rest stays zero.
  void bytes(void* out, size_t n) {
    size_t k = std::min(n, static_cast<size_t>(end_ - p_));
    std::memcpy(out, p_, k);
    p_ += k;
  }
  std::string_view rest() const { return {reinterpret_cast<const char*>(p_), size_t(end_ - p_)}; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The same file named by exactly 255 bytes: "./" steps before its name.
std::string padded_to_255(const fs::path& file) {
  std::string dir = file.parent_path().string(), name = file.filename().string();
  std::string p = dir;
  while (p.size() + 2 + 1 + name.size() <= 255) p += "/.";
  if (p.size() + 1 + name.size() < 255) p += "/";
  p += "/" + name;
  fuzz::require(p.size() == 255, "a path of 255 bytes");
  return p;
}

// A made-up name inside the folder "any" (no separators, so it stays
// there), the whole path cut at 255 bytes.
std::string made_up(std::string_view bytes) {
  std::string p = fuzz::scratch().path("any").string() + "/";
  for (char c : bytes) p += c == '/' || c == '\\' || c == ':' ? '_' : c;
  return p.substr(0, 255);
}

enum PathKind { kEmpty, kPadded, kPlain, kMadeUp };

std::string path_of(PathKind kind, const std::string& file, std::string_view name_bytes) {
  switch (kind) {
    case kEmpty:
      return "";
    case kPadded:
      return padded_to_255(file);
    case kPlain:
      return file;
    case kMadeUp:
      return made_up(name_bytes);
  }
  return "";
}

}  // namespace

// libFuzzer calls this before its first input: the library is loaded by
// then, so its code counts for coverage.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  host();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host& h = host();
  fuzz::Scratch& s = fuzz::scratch();
  Input in(data, size);
  const Target& t = h.targets[in.byte() % h.targets.size()];
  const auto data_kind = static_cast<PathKind>(in.byte() % 4);
  const auto report_kind = static_cast<PathKind>(in.byte() % 4);
  const auto frame_kind = static_cast<PathKind>(in.byte() % 4);

  auto req = std::make_unique<ReportRequest>();
  std::memset(req.get(), 0, sizeof *req);
  in.bytes(&req->HostKind, 4);
  in.bytes(&req->CaptionVariant, 4);
  std::unique_ptr<uint8_t[]> options;
  if (t.call.options_size) {
    options = std::make_unique<uint8_t[]>(t.call.options_size);
    in.bytes(options.get(), t.call.options_size);
  }
  const std::string report = s.path("report").string();
  fuzz::write_file(report, "");
  const std::string data_path = path_of(data_kind, t.data, in.rest());
  const std::string report_path = path_of(report_kind, report, in.rest());
  put_text(req->DataPath, data_path);
  put_text(req->ReportPath, report_path);

  // The set-up record, at its exact size: the library reads bytes 0 to 511
  // and writes the reply after them, nothing else.
  auto nfo = std::make_unique<DllNfo>();
  std::memset(nfo.get(), 0x5A, sizeof *nfo);
  put_text(nfo->FramePath, path_of(frame_kind, h.frames, in.rest()));
  put_text(nfo->TemplatePath, path_of(kMadeUp, "", in.rest()));
  const DllNfo sent = *nfo;
  fuzz::require(h.ExtDLLNfo(nfo.get()) == 0, "set-up returns 0");
  fuzz::require(std::memcmp(nfo.get(), &sent, 512) == 0, "set-up leaves the paths alone");
  fuzz::require(nfo->ReplyLen == 6 && std::memcmp(nfo->Reply, "ExtDLL", 6) == 0, "set-up reply");

  const int32_t rc = t.call(t.fn, req.get(), options.get());

  // An export that writes to the host's own file reads no data and gets a
  // made-up report file made by the host.
  const unsigned flags = t.fixture->flags;
  const bool data_ok = data_kind == kPadded || data_kind == kPlain || (flags & kHostHandle);
  const bool report_ok = report_kind == kPadded || report_kind == kPlain ||
                         (report_kind == kMadeUp && (flags & (kCreatesReport | kHostHandle)));
  if (data_ok && report_ok)
    fuzz::require(rc == DODOVE_OK || (report_kind == kMadeUp && rc == DODOVE_NO_REPORT),
                  "a valid call writes its report");
  else if (data_ok)
    fuzz::require(rc == DODOVE_NO_REPORT, "a bad report path gives 48");
  else if (report_ok)
    fuzz::require(rc == DODOVE_NO_DATA || (report_kind == kMadeUp && rc == DODOVE_NO_REPORT) ||
                      ((flags & kDataByOption) && rc == DODOVE_OK),
                  "a bad data path gives 96");
  else
    fuzz::require(rc == DODOVE_NO_DATA || rc == DODOVE_NO_REPORT, "a failed call gives 48 or 96");
  // A made-up report file that a report created goes again.
  if (report_kind == kMadeUp) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.path("any"), ec)) fs::remove_all(e.path(), ec);
  }
  return 0;
}
