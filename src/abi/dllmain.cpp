// DLL entry: at process attach the x87 unit is put in extended precision
// (64-bit significand) with round-to-nearest, which every real-to-integer
// rounding of the library relies on. Nothing else runs at load.
#include <windows.h>

#include <cstdint>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    cw = static_cast<uint16_t>((cw & ~0x0F00u) | 0x0300u);  // PC = 64 bits, RC = nearest
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
  }
  return TRUE;
}
