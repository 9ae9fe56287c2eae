# dodove.exe without its DODove.dll, or beside a file of that name that is
# no such DLL, says which file it needs and exits 1 before doing anything;
# a DODove.dll in the current folder does not stand in for the one beside
# the command. Run under Wine, in a folder whose name has a blank and a ü.
#   -DCLI=<dodove.exe> -DDLL=<DODove.dll> -DCC=<i686 mingw gcc> -DEMULATOR=<wine> -DWORK=<dir>
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE ${WORK})
set(bin "${WORK}/dodove Jürgen")
file(MAKE_DIRECTORY ${bin} ${WORK}/current)
file(COPY ${CLI} DESTINATION ${bin})
get_filename_component(exe ${CLI} NAME)
set(exe "${bin}/${exe}")
file(COPY ${DLL} DESTINATION ${WORK}/current)

# A DLL of that name with one of the 19 exports.
file(WRITE ${WORK}/other.c "__declspec(dllexport) void __stdcall GetStMonth(void* out, int n) {\n"
                           "  (void)out;\n  (void)n;\n}\n")
execute_process(COMMAND ${CC} -shared -Wl,--kill-at ${WORK}/other.c -o ${WORK}/other.dll
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot build other.dll")
endif()

set(needs "dodove Jürgen.DODove\\.dll, which dodove\\.exe needs beside it: .")
# case: <what DODove.dll beside the command is> <standard error's regex>
set(cases
    "missing|^dodove: cannot load [^\n]*${needs}"
    "text|^dodove: cannot load [^\n]*${needs}"
    "other|^dodove: [^\n]*dodove Jürgen.DODove\\.dll has no export ExtDLLNfo: it is not the DODove\\.dll of this dodove\\.exe\n$")
foreach(case ${cases})
  string(REGEX REPLACE "\\|.*" "" beside "${case}")
  string(REGEX REPLACE "^[^|]*\\|" "" want "${case}")
  file(REMOVE "${bin}/DODove.dll")
  if(beside STREQUAL "text")
    file(WRITE "${bin}/DODove.dll" "not a DLL\n")
  elseif(beside STREQUAL "other")
    file(COPY_FILE ${WORK}/other.dll "${bin}/DODove.dll")
  endif()
  # The current folder holds the real DLL: it must not be taken.
  execute_process(COMMAND ${EMULATOR} ${exe} version WORKING_DIRECTORY ${WORK}/current
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "${want}")
    message(SEND_ERROR "DODove.dll ${beside}: exit ${rc}, want 1 and '${want}'\n"
                       "stdout: ${out}\nstderr: ${err}")
  endif()
endforeach()

# The real one beside it.
file(COPY_FILE ${DLL} "${bin}/DODove.dll")
execute_process(COMMAND ${EMULATOR} ${exe} version WORKING_DIRECTORY ${WORK}/current
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "version code: [0-9]+")
  message(SEND_ERROR "with DODove.dll beside it: exit ${rc}\nstdout: ${out}\nstderr: ${err}")
endif()
