# Builds a C host of DODove.dll each way a Windows host developer would,
# from an installed or unzipped tree's files alone, and runs each under
# Wine: with the tree's import libraries (MinGW's ld with libDODove.dll.a,
# lld-link under Microsoft's conventions with DODove.lib, ld with
# DODove.lib), with import libraries made from the tree's .def files as
# they are (MinGW's dlltool and llvm-dlltool from DODove.def, lld-link's
# lib.exe mode from DODove-msvc.def), and the README's LoadLibrary example;
# and compares DODove.lib with the one lld-link writes linking such a DLL.
# Each host must call all 19 exports, bound to what GetProcAddress finds by
# name and by ordinal, and write the golden reports.
#   -DTREE=<tree: bin/ include/ lib/> | -DBUILD=<build dir, installed into WORK/tree first>
#   -DSOURCE=<tests/install> -DGOLDEN=<tests/golden>
#   -DREADME=<README.md> -DWORK=<dir> -DEMULATOR=<wine> -DCC=<i686 mingw gcc>
#   -DDLLTOOL=<dlltool> -DLLVM_DLLTOOL=<llvm-dlltool> -DLLVM_READOBJ=<llvm-readobj> -DCLANG=<clang>
#   -DLLD_LINK=<lld-link>
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(BUILD)
  set(TREE ${WORK}/tree)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${TREE}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD}: exit ${rc}")
  endif()
endif()
set(lib ${TREE}/lib)
set(warnings -std=c11 -Wall -Wextra -Wpedantic -Werror)
# The golden cases the host writes (win32_host.c).
set(reports caption_box_busy detail_all detail_m_all detail_i_all links_all extended_all
            link_plain busy_hours_24 lines_all transfer_all summary_example summary_i_example)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: exit ${rc}\n${o}\n${e}")
  endif()
endfunction()

# A folder for one host: the tree's DLL beside it, the golden data files.
function(host_folder dir)
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${TREE}/bin/DODove.dll DESTINATION ${dir})
  file(COPY ${GOLDEN}/data DESTINATION ${dir})
endfunction()

# run_host(<way> <program> [args...]): runs it in its folder under Wine; it
# must succeed (SEND_ERROR otherwise, so that every way is tried).
function(run_host way exe)
  get_filename_component(dir ${exe} DIRECTORY)
  execute_process(COMMAND ${EMULATOR} ${exe} ${ARGN} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${way}: the host failed (exit ${rc}):\n${o}\n${e}")
    set(host_ok FALSE PARENT_SCOPE)
  else()
    set(host_ok TRUE PARENT_SCOPE)
  endif()
endfunction()

function(expect_report way got case)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${got} ${GOLDEN}/expected/${case}.txt
                  RESULT_VARIABLE differ)
  if(differ)
    message(SEND_ERROR "${way}: ${got} differs from the golden ${case}.txt")
  endif()
endfunction()

function(check_host way)
  set(exe ${WORK}/${way}/host.exe)
  run_host(${way} ${exe})
  if(host_ok)
    foreach(case ${reports})
      expect_report(${way} ${WORK}/${way}/${case}.txt ${case})
    endforeach()
    message(STATUS "${way}: all 19 exports bound and called; reports as golden")
  endif()
endfunction()

# MinGW's gcc and ld; no C runtime, so the host's only imports are the
# library's and kernel32's.
function(mingw_host way)
  host_folder(${WORK}/${way})
  run(${CC} ${warnings} -ffreestanding -nostdlib -I${TREE}/include ${SOURCE}/win32_host.c ${ARGN}
      -lkernel32 -Wl,-e,_host_start -o ${WORK}/${way}/host.exe)
  check_host(${way})
endfunction()

# The same source for the MSVC target, linked by lld-link as link.exe links
# (SafeSEH by default, no MinGW extras), against a kernel32.lib made as the
# Windows SDK's is.
file(WRITE ${WORK}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n"
           "  GetModuleHandleA@4\n  GetProcAddress@8\n  GetStdHandle@4\n  WriteFile@20\n"
           "  CreateFileA@28\n  CloseHandle@4\n  DeleteFileA@4\n  ExitProcess@4\n")
run(${LLVM_DLLTOOL} -m i386 -k -d ${WORK}/kernel32.def -l ${WORK}/kernel32.lib)
run(${CLANG} --target=i686-pc-windows-msvc ${warnings} -ffreestanding -I${TREE}/include
    -c ${SOURCE}/win32_host.c -o ${WORK}/host.obj)
function(msvc_host way implib)
  host_folder(${WORK}/${way})
  run(${LLD_LINK} -nologo -nodefaultlib -entry:host_start -subsystem:console ${WORK}/host.obj
      ${implib} ${WORK}/kernel32.lib -out:${WORK}/${way}/host.exe)
  check_host(${way})
endfunction()

# The tree's import libraries.
mingw_host(ld-libDODove.dll.a -L${lib} -lDODove)
mingw_host(ld-DODove.lib ${lib}/DODove.lib)
msvc_host(lld-link-DODove.lib ${lib}/DODove.lib)

# Import libraries made from the .def files as they are, with each tool's
# plain command.
set(made ${WORK}/made)
file(MAKE_DIRECTORY ${made})
run(${DLLTOOL} -d ${lib}/DODove.def -l ${made}/dlltool.a)
mingw_host(ld-dlltool ${made}/dlltool.a)
run(${LLVM_DLLTOOL} -m i386 -d ${lib}/DODove.def -l ${made}/llvm-dlltool.lib)
mingw_host(ld-llvm-dlltool ${made}/llvm-dlltool.lib)
msvc_host(lld-link-llvm-dlltool ${made}/llvm-dlltool.lib)
# lld-link given only a .def writes the import library, as lib.exe /def does.
run(${LLD_LINK} -nologo -def:${lib}/DODove-msvc.def -machine:x86 -out:${made}/lib-def.dll)
msvc_host(lld-link-lib-def ${made}/lib-def.lib)

# DODove.lib is what Microsoft's linker writes for such a DLL: lld-link,
# linking one of the same exports the way link.exe does (stub objects and a
# .def of the undecorated names, each matched to its decorated symbol),
# writes the same import members: symbols, kinds and name types.
file(STRINGS ${lib}/DODove-msvc.def entries REGEX "^  _[A-Za-z0-9_]+@[0-9]+ @[0-9]+ NONAME$")
set(stubs "")
set(undecorated "LIBRARY DODove.dll\nEXPORTS\n")
foreach(entry ${entries})
  string(REGEX REPLACE "^  _([A-Za-z0-9_]+)@([0-9]+) @([0-9]+) NONAME$" "\\1;\\2;\\3" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 bytes)
  list(GET entry 2 ordinal)
  set(args void)
  if(bytes GREATER 0)
    set(args "")
    foreach(i RANGE 4 ${bytes} 4)
      list(APPEND args "int a${i}")
    endforeach()
    list(JOIN args ", " args)
  endif()
  string(APPEND stubs "int __stdcall ${name}(${args}) { return 0; }\n")
  string(APPEND undecorated "  ${name} @${ordinal}\n")
endforeach()
set(ref ${WORK}/reference)
file(MAKE_DIRECTORY ${ref})
file(WRITE ${ref}/stubs.c "${stubs}")
file(WRITE ${ref}/DODove.def "${undecorated}")
run(${CLANG} --target=i686-pc-windows-msvc -ffreestanding -w -c ${ref}/stubs.c -o ${ref}/stubs.obj)
run(${LLD_LINK} -nologo -dll -noentry -nodefaultlib -def:${ref}/DODove.def ${ref}/stubs.obj
    -out:${ref}/DODove.dll -implib:${ref}/DODove.lib)
function(import_members library var)
  execute_process(COMMAND ${LLVM_READOBJ} ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${LLVM_READOBJ} ${library}: exit ${rc}")
  endif()
  string(REGEX MATCHALL "Type: [a-z]+\nName type: [a-z]+\nSymbol: __imp_[^\n]+" members "${dump}")
  list(SORT members)
  set(${var} "${members}" PARENT_SCOPE)
endfunction()
import_members(${lib}/DODove.lib shipped)
import_members(${ref}/DODove.lib reference)
list(LENGTH reference n)
if(n EQUAL 0 OR NOT shipped STREQUAL reference)
  message(SEND_ERROR "DODove.lib is not what the linker writes:\n  ${shipped}\n  want ${reference}")
else()
  message(STATUS "DODove.lib: the members a link.exe-style linker writes")
endif()

# The README's example: LoadLibrary and GetProcAddress by name and by
# ordinal, no import library.
file(READ ${README} readme)
string(FIND "${readme}" "## Using DODove.dll from a Windows host" at)
string(SUBSTRING "${readme}" ${at} -1 section)
if(NOT section MATCHES "```c\n(.*)")
  message(FATAL_ERROR "${README}: no C example in the Windows host section")
endif()
string(FIND "${CMAKE_MATCH_1}" "```" end)
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} example)
set(dir ${WORK}/readme-example)
host_folder(${dir})
file(WRITE ${dir}/example.c "${example}")
run(${CC} ${warnings} -I${TREE}/include ${dir}/example.c -o ${dir}/example.exe)
run_host(readme-example ${dir}/example.exe data/sessions_normal.dat report.txt)
if(host_ok)
  expect_report(readme-example ${dir}/report.txt detail_all)
  message(STATUS "readme-example: by name and by ordinal; report as golden")
endif()
