// The fault library's half of faults.h: the counts, the armed fault, the
// record of every call and the handles open now. Built only with
// DODOVE_IO_FAULTS; the library's calls come one at a time, so nothing
// here is locked.
#include "platform/faults.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dodove.h"

namespace dodove::platform::faults {

namespace {

struct State {
  int32_t kind = 0;
  int32_t nth = 0;
  int32_t mode = kFailOnce;
  std::array<int32_t, kCallKinds> count{};
  std::vector<CallRecord> calls;
  std::map<Handle, std::string> open;  // every handle the library holds, by its file
};

State& state() {
  static State s;
  return s;
}

// A report call makes a few dozen calls; the bound keeps a runaway loop
// from taking the test host's memory with it.
constexpr size_t kMaxRecords = 1 << 16;

}  // namespace

Outcome hit(Call c, Handle h, const char* path) {
  State& s = state();
  const int32_t n = ++s.count[static_cast<size_t>(c)];
  Outcome out = Outcome::kRun;
  if (s.nth > 0 && c == s.kind && (n == s.nth || (s.mode == kFailOn && n > s.nth)))
    out = s.mode == kShort ? Outcome::kShort : Outcome::kFail;
  if (out == Outcome::kShort && c != kRead && c != kWrite) out = Outcome::kRun;
  if (s.calls.size() < kMaxRecords) {
    CallRecord r{};
    r.kind = c;
    r.injected = out != Outcome::kRun;
    std::string file;
    if (path) {
      file = path;
    } else if (auto it = s.open.find(h); it != s.open.end()) {
      file = it->second;
    }
    std::memcpy(r.path, file.data(), std::min(file.size(), sizeof r.path - 1));
    s.calls.push_back(r);
  }
  return out;
}

Handle opened(Handle h, const char* path) {
  if (h != kNoHandle) state().open[h] = path;
  return h;
}

void closed(Handle h) {
  state().open.erase(h);
}

}  // namespace dodove::platform::faults

using namespace dodove::platform::faults;

extern "C" {

DODOVE_API void DODOVE_CALL DodoveFaultArm(int32_t kind, int32_t nth, int32_t mode) {
  State& s = state();
  s.kind = kind;
  s.nth = nth;
  s.mode = mode;
  s.count.fill(0);
  s.calls.clear();
}

DODOVE_API int32_t DODOVE_CALL DodoveFaultCalls(void) {
  return static_cast<int32_t>(state().calls.size());
}

DODOVE_API int32_t DODOVE_CALL DodoveFaultCall(int32_t i, CallRecord* record) {
  const std::vector<CallRecord>& calls = state().calls;
  if (i < 0 || static_cast<size_t>(i) >= calls.size()) return 0;
  *record = calls[static_cast<size_t>(i)];
  return 1;
}

DODOVE_API int32_t DODOVE_CALL DodoveFaultOpenFiles(void) {
  return static_cast<int32_t>(state().open.size());
}

}  // extern "C"
