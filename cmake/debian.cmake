# The Debian package, dodove_VERSION_ARCH.deb (cpack -G DEB in a build
# configured with -DDODOVE_DEB=ON -DCMAKE_INSTALL_PREFIX=/usr; see
# scripts/bundle.sh). On top of the Linux install it lays out what Debian's
# policy asks for: a compressed manual page, the copyright file in Debian's
# format and a changelog in the doc folder; dpkg-shlibdeps computes the
# dependencies from the binaries.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "DODOVE_DEB wants -DCMAKE_INSTALL_PREFIX=/usr, not ${CMAKE_INSTALL_PREFIX}")
endif()
if(NOT DODOVE_CLI)
  message(FATAL_ERROR "DODOVE_DEB packs the command: leave DODOVE_CLI on")
endif()
find_program(DODOVE_GZIP gzip REQUIRED)
set(deb_dir ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${deb_dir})

# gzip -n: no name or time stamp, so the same sources make the same bytes.
add_custom_command(OUTPUT ${deb_dir}/dodove.1.gz
  COMMAND ${DODOVE_GZIP} -9n -c ${man_page} > ${deb_dir}/dodove.1.gz
  DEPENDS ${man_page}
  COMMENT "Compressing the manual page")
add_custom_target(dodove_man_gz ALL DEPENDS ${deb_dir}/dodove.1.gz)
install(FILES ${deb_dir}/dodove.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file is LICENSE in Debian's machine-readable form: the
# copyright line, then the license text as a field (each line indented,
# blank lines as " .").
file(STRINGS LICENSE license_lines)
set(copyright_holder "")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(copyright_holder STREQUAL "" AND line MATCHES "^Copyright \\(c\\) (.+)$")
    set(copyright_holder "${CMAKE_MATCH_1}")
  elseif(NOT copyright_holder STREQUAL "")
    if(line STREQUAL "")
      string(APPEND license_text " .\n")
    else()
      string(APPEND license_text " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_text "${license_text}")
if(copyright_holder STREQUAL "" OR license_text STREQUAL "")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the license text")
endif()
file(WRITE ${deb_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dodove

Files: *
Copyright: ${copyright_holder}
License: Expat
${license_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

set(DODOVE_DEB_MAINTAINER "the dodove developers <dodove@example.org>"
    CACHE STRING "The Debian package's Maintainer field: Name <address>")

# A native package's changelog, one entry for the version packed. Its date
# is SOURCE_DATE_EPOCH when that is set (scripts/bundle.sh sets the last
# commit's time), so a rebuild of the same sources gives the same file.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${deb_dir}/changelog.new
"dodove (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${DODOVE_DEB_MAINTAINER}  ${changelog_date}
")
# Rewritten only when it changes, so it is compressed again only then.
configure_file(${deb_dir}/changelog.new ${deb_dir}/changelog COPYONLY)
add_custom_command(OUTPUT ${deb_dir}/changelog.gz
  COMMAND ${DODOVE_GZIP} -9n -c ${deb_dir}/changelog > ${deb_dir}/changelog.gz
  DEPENDS ${deb_dir}/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(dodove_changelog_gz ALL DEPENDS ${deb_dir}/changelog.gz)

install(FILES README.md ${deb_dir}/copyright ${deb_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DODOVE_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# cpack puts the summary on the Description line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "dodove makes statistics of an FTN (FidoNet-technology) mailer: it reads
binkd's logs and appends box-drawn tables and block charts of sessions,
links, traffic and busy hours, in code page 437, to a report file.
.
The package holds the dodove command, the libdodove shared library with
its header, CMake package and pkg-config file, and examples that post
yesterday's statistics each morning from a systemd timer, cron or
logrotate.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The library lands in the loader's own folder, so the loader's cache must
# be renewed. cpack writes ldconfig calls into postinst and postrm; dpkg's
# ldconfig trigger is the way Debian asks for it.
file(WRITE ${deb_dir}/triggers "activate-noawait ldconfig\n")
# The maintainer scripts make the history's folder, /var/lib/dodove (owner
# ftn, mode 0750), and leave a history in it on purge.
foreach(script postinst postrm)
  configure_file(cmake/debian.${script} ${deb_dir}/${script} COPYONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_dir}/triggers ${deb_dir}/postinst ${deb_dir}/postrm)
# The history's folder belongs to ftn, made with adduser when missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
