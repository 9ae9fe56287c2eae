# Installing and release bundles.
#
# Linux: include/dodove.h, libdodove.so with its SONAME, the dodove command
# and its manual page, a CMake package (find_package(dodove) gives
# dodove::dodove) and dodove.pc. Windows: DODove.dll with a version
# resource, its import libraries for MinGW (libDODove.dll.a) and for
# Microsoft's linker (DODove.lib), a .def for each kind of toolchain,
# dodove.exe, the header and contrib/. CPack packs the installed tree: a tar.gz on Linux, a zip on
# Windows (scripts/bundle.sh makes both). Exports come from dodove.def and
# dodove.map alone; nothing here lists them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The version in dodove.h is the one place the library's version is kept;
# the version record, the DLL's version resource, the SONAME and the
# packages follow it.
set(dodove_h ${CMAKE_CURRENT_SOURCE_DIR}/include/dodove.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dodove_h})
file(READ ${dodove_h} dodove_header)
foreach(field MAJOR MINOR)
  string(REGEX MATCH "#define DODOVE_VERSION_${field} ([0-9]+)" _ "${dodove_header}")
  set(dodove_version_${field} "${CMAKE_MATCH_1}")
  if(dodove_version_${field} STREQUAL "")
    message(FATAL_ERROR "${dodove_h}: DODOVE_VERSION_${field} not found")
  endif()
endforeach()
if(NOT "${dodove_version_MAJOR}.${dodove_version_MINOR}" VERSION_EQUAL
   "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
  message(FATAL_ERROR "project version ${PROJECT_VERSION} disagrees with dodove.h's "
                      "${dodove_version_MAJOR}.${dodove_version_MINOR}")
endif()
set(dodove_summary "box-drawn FTN mailer reports in code page 437")

if(WIN32)
  # ---- Windows: DODove.dll, its import library and .def, dodove.exe ----
  target_sources(dodove PRIVATE src/abi/dodove.rc)

  # The import library is installed even when nothing in the build links to it.
  add_custom_target(dodove_implib_all ALL DEPENDS dodove_implib)
  # Not install(TARGETS): that would ship ld's own import library, which a
  # __stdcall caller cannot link to (see dodove_implib).
  install(PROGRAMS $<TARGET_FILE:dodove> DESTINATION ${CMAKE_INSTALL_BINDIR})
  # install(PROGRAMS) does not strip; cmake --install --strip and cpack should.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/DODove.dll\")
  endif()")
  install(FILES ${dodove_implib} ${dodove_msvc_implib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # The .def files a host's toolchain makes an import library from, one for
  # each way of writing a __stdcall name: MinGW's tools add the leading
  # underscore to ExtDLLNfo@4, Microsoft's lib.exe and lld-link take _ExtDLLNfo@4
  # as written. Both bind by ordinal (NONAME), which works with every one of
  # these tools as it is: by name, a library made from a .def binds the
  # undecorated export only with dlltool's -k (without it, the program fails
  # when it calls), which lib.exe and lld-link lack. The ordinals never
  # change. The DLL and the two import libraries are made from dodove.def.
  set(mingw_def "; DODove.dll, 32-bit: its exports, for making an import library with MinGW's
; dlltool or LLVM's llvm-dlltool:
;   dlltool -d DODove.def -l libDODove.a
;   llvm-dlltool -m i386 -d DODove.def -l DODove.lib
; libDODove.dll.a and DODove.lib beside this file are import libraries made
; ready (for MinGW's ld, and for Microsoft's link.exe or LLVM's lld-link).
; Every export is __stdcall: NAME@N is the name a caller's reference to it
; is decorated with, less the leading underscore (N: the bytes of its
; arguments). NONAME binds each by its ordinal, which never changes; the DLL
; exports every name, undecorated, as well. Microsoft's lib.exe reads
; DODove-msvc.def.
LIBRARY DODove.dll
EXPORTS
")
  set(msvc_def "; DODove.dll, 32-bit: its exports, for making an import library with
; Microsoft's lib.exe or LLVM's lld-link:
;   lib /def:DODove-msvc.def /machine:x86 /out:DODove.lib
;   lld-link /def:DODove-msvc.def /machine:x86 /out:DODove.dll   (writes only DODove.lib)
; DODove.lib beside this file is an import library made ready.
; Every export is __stdcall: _NAME@N is the name a caller's reference to it
; is decorated with (N: the bytes of its arguments). NONAME binds each by
; its ordinal, which never changes; the DLL exports every name, undecorated,
; as well. MinGW's dlltool and llvm-dlltool read DODove.def.
LIBRARY DODove.dll
EXPORTS
")
  foreach(export ${dodove_exports})
    string(REPLACE " " ";" export "${export}")
    list(GET export 0 name)
    list(GET export 1 bytes)
    list(GET export 2 ordinal)
    string(APPEND mingw_def "  ${name}@${bytes} @${ordinal} NONAME\n")
    string(APPEND msvc_def "  _${name}@${bytes} @${ordinal} NONAME\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/DODove.def "${mingw_def}")
  file(WRITE ${CMAKE_BINARY_DIR}/DODove-msvc.def "${msvc_def}")
  install(FILES ${CMAKE_BINARY_DIR}/DODove.def ${CMAKE_BINARY_DIR}/DODove-msvc.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES include/dodove.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(DODOVE_CLI)
    install(TARGETS dodove_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES README.md LICENSE DESTINATION .)
  # The frame file for code page 850 (and the Linux examples beside it).
  install(DIRECTORY contrib/ DESTINATION contrib)
else()
  # ---- Linux: libdodove.so, the CMake package, dodove.pc, the command ----
  option(DODOVE_DEB "Lay the install out as a Debian package (prefix /usr) for cpack -G DEB" OFF)
  set_target_properties(dodove PROPERTIES VERSION ${PROJECT_VERSION}
                                          SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(dodove PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS dodove EXPORT dodoveTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES include/dodove.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/dodove)
  install(EXPORT dodoveTargets NAMESPACE dodove:: DESTINATION ${cmake_dir})
  configure_package_config_file(cmake/dodoveConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/dodoveConfig.cmake
                                INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/dodoveConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/dodoveConfig.cmake ${CMAKE_BINARY_DIR}/dodoveConfigVersion.cmake
          DESTINATION ${cmake_dir})

  # Installed into one of the system's own library folders (the Debian
  # package, or a prefix of /usr), the command needs no search path and
  # dodove.pc names the prefix itself.
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" system_libdir)

  # Elsewhere dodove.pc finds its prefix from its own place, so the unpacked
  # tar.gz works wherever it lands.
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH pc_to_prefix /prefix/${pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR system_libdir GREATER -1)
    set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  endif()
  configure_file(cmake/dodove.pc.in ${CMAKE_BINARY_DIR}/dodove.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/dodove.pc DESTINATION ${pc_dir})

  if(DODOVE_CLI)
    # The command finds the library beside it in the tree, wherever the
    # tree is installed or unpacked.
    if(system_libdir EQUAL -1)
      file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
      set_target_properties(dodove_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
    endif()
    install(TARGETS dodove_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # The manual page is made from the command's own --help, so it lists
    # every subcommand and flag the command has.
    set(man_page ${CMAKE_BINARY_DIR}/dodove.1)
    add_custom_command(OUTPUT ${man_page}
      COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:dodove_cli> -DOUT=${man_page}
              -DVERSION=${PROJECT_VERSION} -DTAIL=${CMAKE_CURRENT_SOURCE_DIR}/cmake/dodove.1.tail
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manpage.cmake
      DEPENDS dodove_cli ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manpage.cmake
              ${CMAKE_CURRENT_SOURCE_DIR}/cmake/dodove.1.tail
      COMMENT "Writing the dodove(1) manual page")
    add_custom_target(dodove_man ALL DEPENDS ${man_page})
    if(NOT DODOVE_DEB)
      install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
  # The daily statistics by systemd timer, cron or logrotate: examples only,
  # nothing is enabled.
  install(DIRECTORY contrib/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  if(DODOVE_DEB)
    include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian.cmake)
  else()
    install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

# ---- Release bundles: cpack in the build folder, or scripts/bundle.sh ----
# With DODOVE_DEB, cmake/debian.cmake has set up cpack -G DEB as well.
set(CPACK_PACKAGE_NAME dodove)
set(CPACK_PACKAGE_VENDOR "the dodove developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${dodove_summary}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dodove-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" system)
  set(CPACK_PACKAGE_FILE_NAME dodove-${PROJECT_VERSION}-${system})
endif()
include(CPack)
