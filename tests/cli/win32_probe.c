/* The paths test's help on Windows.
 *   win32_probe acp: prints the ANSI code page the process runs in.
 *   win32_probe hold FILE MS COMMAND...: opens FILE as a reader that does
 *     not share deletion (a browser, a web server), runs COMMAND, lets the
 *     file go after MS milliseconds, prints whether COMMAND was still
 *     running then, and exits with COMMAND's exit code.
 *   win32_probe lock FILE MS COMMAND...: the same, with FILE shared with
 *     no one (a program that keeps others from reading it). */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && wcscmp(argv[1], L"acp") == 0) {
    printf("%u\n", GetACP());
    return 0;
  }
  const int lock = argc >= 5 && wcscmp(argv[1], L"lock") == 0;
  if (argc < 5 || (!lock && wcscmp(argv[1], L"hold") != 0)) {
    fprintf(stderr, "usage: win32_probe acp | hold|lock FILE MS COMMAND...\n");
    return 2;
  }
  HANDLE held = CreateFileW(argv[2], GENERIC_READ, lock ? 0 : FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (held == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "win32_probe: cannot open %ls: error %lu\n", argv[2], GetLastError());
    return 2;
  }
  /* The command line after MS, as it came. */
  wchar_t* line = GetCommandLineW();
  for (int words = 0; words < 4; ++words) {
    int quoted = 0;
    while (*line == L' ' || *line == L'\t') ++line;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
  }
  while (*line == L' ' || *line == L'\t') ++line;
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
    fprintf(stderr, "win32_probe: cannot run %ls: error %lu\n", line, GetLastError());
    return 2;
  }
  Sleep((DWORD)_wtoi(argv[3]));
  const int running = WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
  CloseHandle(held);
  printf("%s\n", running ? "let go while it ran" : "let go after it ended");
  fflush(stdout);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  return (int)code;
}
