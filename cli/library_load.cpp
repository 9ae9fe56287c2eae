#include "library_load.h"

#if defined(_WIN32)
#  include <windows.h>

#  include <cstdio>
#  include <string>

#  include "console.h"

// A call of an export declared __declspec(dllimport) (dodove.h) goes through
// the slot __imp__NAME@N, which an import library would define and the
// system's loader fill. The command defines the slots itself and fills them
// once it has loaded the DLL, so every call stays as any host writes it.
// The build lists the exports of dodove.def in DODOVE_LIBRARY_EXPORTS, as
// DODOVE_EXPORT(NAME, N).
#  define DODOVE_EXPORT(name, bytes)                                           \
    extern "C" FARPROC dodove_slot_##name __asm__("__imp__" #name "@" #bytes); \
    FARPROC dodove_slot_##name = nullptr;
DODOVE_LIBRARY_EXPORTS
#  undef DODOVE_EXPORT

namespace cli {
namespace {

struct Slot {
  const char* name;
  FARPROC* slot;
};

// clang-format off
const Slot slots[] = {
#  define DODOVE_EXPORT(name, bytes) {#name, &dodove_slot_##name},
    DODOVE_LIBRARY_EXPORTS
#  undef DODOVE_EXPORT
};
// clang-format on

std::string utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// The system's text for an error, without its final full stop; "%1" (the
// file, in some of them) reads "it".
std::string reason(DWORD error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  for (size_t at; (at = message.find(L"%1")) != std::wstring::npos;) message.replace(at, 2, L"it");
  return utf8(message);
}

// The folder of dodove.exe, with its final separator.
std::wstring own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace

int load_library() {
  // Only beside the command: not from the current folder or PATH, where
  // another program's DLL of the same name may lie.
  const std::wstring dll = own_folder() + L"DODove.dll";
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    const DWORD error = GetLastError();
    print_stderr("dodove: cannot load %s, which dodove.exe needs beside it: %s\n",
                 utf8(dll).c_str(), reason(error).c_str());
    return 1;
  }
  for (const Slot& s : slots) {
    *s.slot = GetProcAddress(module, s.name);
    if (!*s.slot) {
      print_stderr("dodove: %s has no export %s: it is not the DODove.dll of this dodove.exe\n",
                   utf8(dll).c_str(), s.name);
      return 1;
    }
  }
  return 0;
}

}  // namespace cli

#else

namespace cli {

int load_library() {
  return 0;
}

}  // namespace cli

#endif
