// Loading the report library. On Windows, dodove.exe is not linked to
// DODove.dll: the system's loader ends a program whose DLL is missing
// before it starts, without a word (exit 53 under Wine). The command loads
// the DLL from its own folder as it starts instead, and says which file is
// missing. On Linux the system's loader has loaded libdodove.so, or said
// which file it lacks.
#pragma once

namespace cli {

// 0 once every export of the library can be called; otherwise the exit
// code, after a message on standard error. Called first of all.
int load_library();

}  // namespace cli
