// The few operating-system calls the library makes: open, read, write and
// close a file, and one write to a handle the host passes in. One source
// file per platform implements them (posix.cpp, win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dodove::platform {

// A file descriptor on POSIX, a HANDLE on Windows.
using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

// path is NUL-terminated. Opens an existing regular file for reading.
Handle open_read(const char* path);
// Opens an existing file for reading and writing without truncating it
// (falls back to write-only when the file cannot be read).
Handle open_update(const char* path, bool* readable);
// Creates a new file; fails when one of that name exists, which is never
// emptied.
Handle create(const char* path);

// Bytes read (0 at the end), or -1 on error.
long read(Handle h, void* buf, size_t n);
// Writes all n bytes; false when any write fails.
bool write_all(Handle h, const void* buf, size_t n);
// Size of the file, or -1.
int64_t size(Handle h);
bool seek(Handle h, int64_t pos);
bool truncate_at(Handle h, int64_t pos);
bool close(Handle h);

// An exclusive lock on the report file's byte DODOVE_REPORT_LOCK_OFFSET,
// held by this handle alone (a lock of another handle in this process
// waits too); waits while another holds it. False when the file cannot be
// locked. Closing the handle lets the lock go as well.
bool lock_report(Handle h);
bool unlock_report(Handle h);

// One write call of n bytes to a handle the host owns; its result is not
// examined.
void handle_write(Handle h, const void* buf, size_t n);

}  // namespace dodove::platform
