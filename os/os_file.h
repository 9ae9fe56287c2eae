// The command's paths are UTF-8 strings on every system: as the user typed
// them, as messages show them, as configuration files hold them. Windows'
// narrow file calls (and std::filesystem::path made from a std::string on
// mingw-w64) read such bytes in the ANSI code page instead, so every open,
// create, rename, remove and stat of the command goes through these, which
// use the wide-character calls there and the plain calls elsewhere.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// A path from its UTF-8 text, and back.
std::filesystem::path path(const std::string& utf8);
std::string utf8(const std::filesystem::path& p);

// fopen, open (with the flags of <fcntl.h>) and remove on a UTF-8 path.
std::FILE* fopen(const std::string& path, const char* mode);
int open(const std::string& path, int flags, int mode);
bool remove(const std::string& path);

// A new file of our own in `folder` that no other process can open and
// that is gone when closed or when the process ends, however it ends:
// without a name at all where the system can (else named stem + a random
// part). A descriptor of the C library, -1 on failure.
int unnamed_file(const std::string& folder, const char* stem);

// An environment variable's value in UTF-8; false when it is not set.
bool getenv(const char* name, std::string& value);

// The command's arguments in UTF-8: on Windows the wide command line's
// (argv holds them in the ANSI code page there, with a '?' for each
// character it lacks), elsewhere argv's as they are.
std::vector<std::string> arguments(int argc, char** argv);

// What a Windows error code (GetLastError) means, in the words of
// strerror where there is one ("No such file or directory"); "" elsewhere.
std::string system_error_text(unsigned long code);

// Why an open of the C library's (fopen, open, gzopen) failed with errno
// err: strerror's words, or on Windows the system's where errno is too
// coarse (EACCES for a file another program holds open).
std::string open_error_text(int err);

// A text for a message on one line: control characters as \n, \r, \t or
// \xNN, everything else (backslashes of Windows paths included) as it is.
std::string shown(std::string_view text);

// Puts the file from over the file to, replacing it. On Windows another
// program that holds `to` open (a web server, a browser) may keep it for
// a moment: tried again for about a second. "" when done, else why not.
std::string replace_file(const std::string& from, const std::string& to);

#if defined(_WIN32)
std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& wide);
#endif

}  // namespace os
