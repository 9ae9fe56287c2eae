// Everything the command writes to its standard output and standard error
// goes through here. Its texts are UTF-8. A Windows console shows the bytes
// written to it in its own code page (437 unless chcp chose another), where
// UTF-8 box drawing reads "ΓòöΓòÉ"; so text for a console goes through the
// console's wide-character call and shows as it is at any code page. To a
// file or a pipe, and on other systems, the bytes go as they are.
#pragma once

#include <string_view>

#if defined(__MINGW_PRINTF_FORMAT)
#  define DODOVE_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#  define DODOVE_PRINTF_FORMAT printf
#endif

namespace cli {

// Writes UTF-8 text to standard output; a failed write is a Failure (exit
// 1, "cannot write standard output: " and the system's reason).
void write_stdout(std::string_view text);
// Writes bytes as they are, to a console too: a report in its own code
// page, which "--report -" copies out unchanged.
void write_stdout_bytes(std::string_view bytes);
// The end of every run: flushes and closes standard output, where a full
// disk may show only now. Returns rc; for a run that went well, 1 after a
// message when standard output could not be written.
int close_stdout(int rc);

// Writes UTF-8 text, or a printf format's, to standard error. The
// command's messages are "dodove: " and what is wrong, on a line.
void write_stderr(std::string_view text);
void print_stderr(const char* format, ...) __attribute__((format(DODOVE_PRINTF_FORMAT, 1, 2)));

// For --verbose: says on standard error which of standard output and
// standard error are consoles, and at which code page (Windows only).
void describe_consoles();

}  // namespace cli
