# Installs the build into a fresh prefix and uses it as a host developer
# would: the layout and SONAME, the installed command, a C host built with
# the CMake package, and the same host built with pkg-config after the tree
# has been moved (both the command and dodove.pc must find their files
# from where they are). Each host's report must equal the golden bytes.
#   -DBUILD=<build dir> -DCLI=<its dodove> -DSOURCE=<tests/install> -DWORK=<dir> -DCC=<C compiler>
#   [-DCFLAGS=<flags>] -DGENERATOR=<gen> -DVERSION=<x.y.z> -DSOVERSION=<n>
#   -DLIBDIR=<lib> -DMANDIR=<share/man> -DOBJDUMP=<objdump> -DNM=<nm> -DDEF=<dodove.def>
#   -DDATA=<session data file> -DEXPECTED=<its golden report>
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${rc}\n${o}\n${e}")
  endif()
  set(out "${o}" PARENT_SCOPE)
endfunction()

function(expect_report got)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${got} ${EXPECTED} RESULT_VARIABLE differ)
  if(differ)
    message(SEND_ERROR "${got} differs from ${EXPECTED}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

set(lib ${prefix}/${LIBDIR}/libdodove.so)
foreach(f include/dodove.h bin/dodove ${MANDIR}/man1/dodove.1 ${LIBDIR}/cmake/dodove/dodoveConfig.cmake
          ${LIBDIR}/cmake/dodove/dodoveConfigVersion.cmake ${LIBDIR}/pkgconfig/dodove.pc
          ${LIBDIR}/libdodove.so.${SOVERSION} ${LIBDIR}/libdodove.so.${VERSION})
  if(NOT EXISTS ${prefix}/${f})
    message(SEND_ERROR "not installed: ${f}")
  endif()
endforeach()
if(NOT IS_SYMLINK ${lib})
  message(SEND_ERROR "${lib} is not a link to the versioned library")
endif()
run(${OBJDUMP} -p ${lib})
if(NOT out MATCHES "SONAME +libdodove\\.so\\.${SOVERSION}\n")
  message(SEND_ERROR "SONAME is not libdodove.so.${SOVERSION}:\n${out}")
endif()
run(${CMAKE_COMMAND} -DTOOL=${NM} -DLIB=${lib} -DWINDOWS=OFF -DDEF=${DEF}
    -P ${SOURCE}/../abi/export_table.cmake)

# A host project with find_package(dodove); it must find the installed
# package, not anything of the build tree.
run(${CMAKE_COMMAND} -S ${SOURCE}/consumer -B ${WORK}/cmake-host -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${CFLAGS}" -DCMAKE_PREFIX_PATH=${prefix}
    -DDODOVE_VERSION=${VERSION})
file(STRINGS ${WORK}/cmake-host/CMakeCache.txt found REGEX "^dodove_DIR:")
if(NOT found STREQUAL "dodove_DIR:PATH=${prefix}/${LIBDIR}/cmake/dodove")
  message(SEND_ERROR "the package came from elsewhere: ${found}")
endif()
run(${CMAKE_COMMAND} --build ${WORK}/cmake-host)
run(${WORK}/cmake-host/host ${DATA} ${WORK}/cmake-report.txt)
expect_report(${WORK}/cmake-report.txt)

# Moved elsewhere, the tree still works: the command by its run path, the
# pkg-config file by its own location.
set(moved ${WORK}/moved)
file(RENAME ${prefix} ${moved})
run(${CLI} --version)
set(want_version "${out}")
run(${moved}/bin/dodove --version)
if(NOT out STREQUAL want_version OR out STREQUAL "")
  message(SEND_ERROR "installed dodove --version: '${out}', want '${want_version}'")
endif()
set(pc ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH PKG_CONFIG_LIBDIR=${moved}/${LIBDIR}/pkgconfig
       pkg-config)
run(${pc} --modversion dodove)
if(NOT out STREQUAL "${VERSION}\n")
  message(SEND_ERROR "pkg-config --modversion dodove: ${out}")
endif()
run(${pc} --cflags --libs dodove)
string(STRIP "${out}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
if(NOT pc_flags MATCHES "-I${moved}/")
  message(SEND_ERROR "pkg-config flags do not point into the moved tree: ${pc_flags}")
endif()
separate_arguments(cflags UNIX_COMMAND "${CFLAGS}")
run(${CC} ${cflags} -std=c11 -Wall -Wextra -Wpedantic -Werror ${SOURCE}/host.c ${pc_flags}
    -o ${WORK}/pc-host)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${moved}/${LIBDIR} ${WORK}/pc-host ${DATA}
    ${WORK}/pc-report.txt)
expect_report(${WORK}/pc-report.txt)
