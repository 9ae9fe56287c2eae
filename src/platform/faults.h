// The file layer's test build. Compiled with DODOVE_IO_FAULTS (into the
// fault library the test host loads, never into the shipped one), every
// call of file_io.h is counted by kind and recorded with the file it
// concerned, and the Nth call of a chosen kind can be made to fail or to
// move fewer bytes than asked. Without the define each hook below is an
// empty inline function, so the shipped library has none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"

namespace dodove::platform::faults {

// The calls of the file layer. A write is one write of the operating
// system: write_all may make several.
enum Call : int32_t {
  kOpenRead,
  kOpenUpdate,
  kCreate,
  kRead,
  kWrite,
  kSize,
  kSeek,
  kTruncate,
  kClose,
  kHandleWrite,
  kLock,
  kUnlock,
  kCallKinds
};

enum Mode : int32_t {
  kFailOnce,  // the Nth call fails; the later ones work
  kFailOn,    // the Nth call and every later one of its kind fail
  kShort,     // the Nth read or write moves half the bytes asked (at least one)
};

// What a hooked call does.
enum class Outcome { kRun, kFail, kShort };

#if defined(DODOVE_IO_FAULTS)
// Counts and records the call; h is the file's handle, or path for an open.
Outcome hit(Call c, Handle h, const char* path = nullptr);
// Keeps the path of an opened handle, for the records of its later calls.
Handle opened(Handle h, const char* path);
void closed(Handle h);
#else
inline Outcome hit(Call, Handle, const char* = nullptr) {
  return Outcome::kRun;
}
inline Handle opened(Handle h, const char*) {
  return h;
}
inline void closed(Handle) {}
#endif

// True when the call is to fail; a short read or write gets *n halved.
inline bool fails(Call c, Handle h, size_t* n = nullptr, const char* path = nullptr) {
  const Outcome o = hit(c, h, path);
  if (o == Outcome::kShort && n && *n > 1) *n /= 2;
  return o == Outcome::kFail;
}

// ---- The fault library's own exports, as the test host calls them ----

// One call of the layer: its kind, its file ("" for a handle the host
// passed in), and whether it was made to fail or come short.
struct CallRecord {
  int32_t kind;
  int32_t injected;
  char path[512];
};

#if defined(_WIN32)
#  define DODOVE_FAULT_CALL __stdcall
#else
#  define DODOVE_FAULT_CALL
#endif

// DodoveFaultArm(kind, nth, mode): forgets the calls recorded so far and
// counts again from zero; the nth call (1 = the first) of kind then takes
// the fault of mode. nth 0 makes no fault.
using ArmFn = void(DODOVE_FAULT_CALL*)(int32_t kind, int32_t nth, int32_t mode);
// DodoveFaultCalls(): the calls recorded since the last arm.
using CallsFn = int32_t(DODOVE_FAULT_CALL*)(void);
// DodoveFaultCall(i, record): the ith of them (from 0); 0 when there is none.
using CallFn = int32_t(DODOVE_FAULT_CALL*)(int32_t i, CallRecord* record);
// DodoveFaultOpenFiles(): the files the library holds open now.
using OpenFilesFn = int32_t(DODOVE_FAULT_CALL*)(void);

// Their ordinals, after the nineteen of the library.
constexpr int kArmOrdinal = 20, kCallsOrdinal = 21, kCallOrdinal = 22, kOpenFilesOrdinal = 23;

}  // namespace dodove::platform::faults
