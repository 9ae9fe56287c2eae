#include <windows.h>

#include "platform/file_io.h"

namespace dodove::platform {

namespace {

HANDLE handle(Handle h) {
  return reinterpret_cast<HANDLE>(h);
}

Handle open_with(const char* path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoHandle;
  return reinterpret_cast<Handle>(h);
}

}  // namespace

Handle open_read(const char* path) {
  return open_with(path, GENERIC_READ, OPEN_EXISTING);
}

Handle open_update(const char* path, bool* readable) {
  Handle h = open_with(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  *readable = h != kNoHandle;
  if (h == kNoHandle) h = open_with(path, GENERIC_WRITE, OPEN_EXISTING);
  return h;
}

Handle create(const char* path) {
  return open_with(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

long read(Handle h, void* buf, size_t n) {
  DWORD got = 0;
  if (!ReadFile(handle(h), buf, static_cast<DWORD>(n), &got, nullptr)) return -1;
  return static_cast<long>(got);
}

bool write_all(Handle h, const void* buf, size_t n) {
  auto p = static_cast<const char*>(buf);
  while (n > 0) {
    DWORD put = 0;
    if (!WriteFile(handle(h), p, static_cast<DWORD>(n), &put, nullptr) || put == 0) return false;
    p += put;
    n -= put;
  }
  return true;
}

int64_t size(Handle h) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(handle(h), &s)) return -1;
  return s.QuadPart;
}

bool seek(Handle h, int64_t pos) {
  LARGE_INTEGER p;
  p.QuadPart = pos;
  return SetFilePointerEx(handle(h), p, nullptr, FILE_BEGIN) != 0;
}

bool truncate_at(Handle h, int64_t pos) {
  return seek(h, pos) && SetEndOfFile(handle(h)) != 0;
}

bool close(Handle h) {
  return CloseHandle(handle(h)) != 0;
}

void handle_write(Handle h, const void* buf, size_t n) {
  DWORD put = 0;
  WriteFile(handle(h), buf, static_cast<DWORD>(n), &put, nullptr);
}

}  // namespace dodove::platform
