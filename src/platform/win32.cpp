/*
 * Carries out the file layer on Win32 handles, converted to and from the integer Handle. A call
 * made to fail by the fault hook returns before it reaches the system, except close, which still
 * releases the handle. Opens share one helper and are registered with their path until closed.
 * Error codes are not passed on: callers see kNoHandle, -1 or false.
 */
#include <windows.h>

#include "dodove.h"
#include "platform/faults.h"
#include "platform/file_io.h"

namespace dodove::platform {

namespace {

HANDLE handle(Handle h) {
  return reinterpret_cast<HANDLE>(h);
}

Handle open_with(const char* path, DWORD access, DWORD disposition) {
  // Sharing read and write lets other handles open the file meanwhile, which the report lock
  // relies on to have waiters at all. Deletion is not shared, so the file cannot be removed or
  // renamed while it is open.
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoHandle;
  return reinterpret_cast<Handle>(h);
}

}  // namespace

Handle open_read(const char* path) {
  if (faults::fails(faults::kOpenRead, kNoHandle, nullptr, path)) return kNoHandle;
  return faults::opened(open_with(path, GENERIC_READ, OPEN_EXISTING), path);
}

Handle open_update(const char* path, bool* readable) {
  *readable = false;
  if (faults::fails(faults::kOpenUpdate, kNoHandle, nullptr, path)) return kNoHandle;
  Handle h = open_with(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  *readable = h != kNoHandle;
  // Reached when reading is refused, for instance by the file's permissions; readable stays false
  // so the caller knows.
  if (h == kNoHandle) h = open_with(path, GENERIC_WRITE, OPEN_EXISTING);
  return faults::opened(h, path);
}

Handle create(const char* path) {
  if (faults::fails(faults::kCreate, kNoHandle, nullptr, path)) return kNoHandle;
  return faults::opened(open_with(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW), path);
}

long read(Handle h, void* buf, size_t n) {
  if (faults::fails(faults::kRead, h, &n)) return -1;
  DWORD got = 0;
  // At the end of a file ReadFile succeeds with got at 0, which keeps the end apart from the -1 of
  // an error.
  if (!ReadFile(handle(h), buf, static_cast<DWORD>(n), &got, nullptr)) return -1;
  return static_cast<long>(got);
}

bool write_all(Handle h, const void* buf, size_t n) {
  auto p = static_cast<const char*>(buf);
  while (n > 0) {
    size_t ask = n;
    if (faults::fails(faults::kWrite, h, &ask)) return false;
    DWORD put = 0;
    // A write that succeeds but moves nothing counts as a failure; otherwise n would not shrink
    // and the loop would not end.
    if (!WriteFile(handle(h), p, static_cast<DWORD>(ask), &put, nullptr) || put == 0) return false;
    p += put;
    n -= put;
  }
  return true;
}

int64_t size(Handle h) {
  if (faults::fails(faults::kSize, h)) return -1;
  LARGE_INTEGER s;
  if (!GetFileSizeEx(handle(h), &s)) return -1;
  return s.QuadPart;
}

bool seek(Handle h, int64_t pos) {
  if (faults::fails(faults::kSeek, h)) return false;
  LARGE_INTEGER p;
  p.QuadPart = pos;
  return SetFilePointerEx(handle(h), p, nullptr, FILE_BEGIN) != 0;
}

bool truncate_at(Handle h, int64_t pos) {
  if (faults::fails(faults::kTruncate, h)) return false;
  LARGE_INTEGER p;
  p.QuadPart = pos;
  // SetEndOfFile cuts at the current file pointer, so the pointer has to move first. It stays at
  // pos afterwards.
  return SetFilePointerEx(handle(h), p, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle(h)) != 0;
}

bool close(Handle h) {
  // A failed close still gives the handle back, so that a test of the
  // failure does not leave one open.
  const bool failed = faults::fails(faults::kClose, h);
  faults::closed(h);
  return CloseHandle(handle(h)) != 0 && !failed;
}

namespace {

// Win32 takes the start of a lock range from an OVERLAPPED, as two 32-bit halves. Locking and
// unlocking both build it here because an unlock must name exactly the range that was locked.
OVERLAPPED report_lock_byte() {
  OVERLAPPED o{};
  const auto at = static_cast<uint64_t>(DODOVE_REPORT_LOCK_OFFSET);
  o.Offset = static_cast<DWORD>(at);
  o.OffsetHigh = static_cast<DWORD>(at >> 32);
  return o;
}

}  // namespace

bool lock_report(Handle h) {
  if (faults::fails(faults::kLock, h)) return false;
  // A synchronous handle: the call returns once the lock is granted.
  OVERLAPPED o = report_lock_byte();
  // Without LOCKFILE_FAIL_IMMEDIATELY the call waits for the holder. The 1 and 0 are the low and
  // high halves of the length, one byte.
  return LockFileEx(handle(h), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o) != 0;
}

bool unlock_report(Handle h) {
  if (faults::fails(faults::kUnlock, h)) return false;
  OVERLAPPED o = report_lock_byte();
  return UnlockFileEx(handle(h), 0, 1, 0, &o) != 0;
}

void handle_write(Handle h, const void* buf, size_t n) {
  if (faults::fails(faults::kHandleWrite, h)) return;
  DWORD put = 0;
  WriteFile(handle(h), buf, static_cast<DWORD>(n), &put, nullptr);
}

}  // namespace dodove::platform
