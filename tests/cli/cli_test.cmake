# Runs the dodove command the way a sysop does and checks exit codes,
# messages and the report bytes. Paths are relative to WORK so that the
# same script runs the Windows command under Wine.
#   -DCLI=<command> [-DEMULATOR=wine] -DWORK=<folder> -DGOLDEN=<folder relative to WORK>
#   -DLOGS=<the binkd fixture logs, relative to WORK>
cmake_minimum_required(VERSION 3.20)

set(failures 0)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# run(<expected exit code> <args>...): sets out, err
function(run want)
  execute_process(COMMAND ${EMULATOR} ${CLI} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(out "${o}" PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
  if(NOT rc STREQUAL want)
    message(SEND_ERROR "dodove ${ARGN}: exit ${rc}, want ${want}\nstdout: ${o}\nstderr: ${e}")
  endif()
endfunction()

function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(SEND_ERROR "${what}: '${regex}' not in:\n${text}")
  endif()
endfunction()

function(expect_same_file got want)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${got} ${WORK}/${want}
                  RESULT_VARIABLE differ)
  if(differ)
    message(SEND_ERROR "${got} differs from ${want}")
  endif()
endfunction()

set(data ${GOLDEN}/data/sessions_normal.dat)

# A missing report file is created; the bytes are the library's own.
run(0 detail --data ${data} --report new.txt)
expect_same_file(new.txt ${GOLDEN}/expected/detail_all.txt)

# Each switch has a --no- flag; all are on by default.
run(0 detail --data ${data} --report no_status.txt --no-status)
expect_same_file(no_status.txt ${GOLDEN}/expected/detail_no_status.txt)
run(0 detail --data ${data} --report some.txt --no-send --no-rece --no-cps --no-dce --no-online)
expect_same_file(some.txt ${GOLDEN}/expected/detail_some_columns.txt)
run(0 detail --data ${data} --report tcpip.txt --host-kind 8197)
expect_same_file(tcpip.txt ${GOLDEN}/expected/detail_legend_tcpip.txt)

# Failures name the file and exit 1; the report file is left alone.
run(1 detail --data missing.dat --report kept.txt)
expect_match("${err}" "data file: missing.dat" "missing data file")
file(SIZE ${WORK}/kept.txt size)
if(NOT size EQUAL 0)
  message(SEND_ERROR "kept.txt was written to")
endif()
run(1 detail --data ${data} --report no/such/folder.txt)
expect_match("${err}" "report file: no/such/folder.txt" "unopenable report file")

# Usage errors exit 2: unknown subcommand or flag, a missing option, and a
# path longer than a record holds (refused, not cut).
run(2 bogus)
run(2 detail --data ${data} --report r.txt --bogus)
run(2 detail --report r.txt)
string(REPEAT "x" 256 long)
run(2 detail --data ${long} --report r.txt)
expect_match("${err}" "256 bytes long" "over-long path")
string(REPEAT "y" 255 just_fits)
run(1 detail --data ${just_fits} --report r.txt)
run(0 detail --help)
expect_match("${out}" "--no-bbs" "detail help")

run(0 lookup month 3)
expect_match("${out}" "March\n" "month lookup")
run(0 lookup weekday 0)
expect_match("${out}" "Sunday\n" "weekday lookup")
run(2 lookup season 1)
run(0 version)
expect_match("${out}" "2700\nMain Quenda DLL\n22\n" "version")

# A frame file changes the glyphs.
run(0 detail --data ${data} --report ascii.txt --frames ${GOLDEN}/data/frames_ascii.txt)
expect_match("${out}" "Reading table template data" "frame file notice")

run(0 view ${GOLDEN}/expected/detail_all.txt)
expect_match("${out}" "╔═══╤" "view shows UTF-8")
expect_match("${out}" "♦  Legend:\n" "view shows the legend glyph")

# The demo writes its files into the folder it is given.
run(0 demo demo)
expect_match("${out}" "BBS Call" "demo report")
foreach(f sessions.dat report.txt)
  if(NOT EXISTS ${WORK}/demo/${f})
    message(SEND_ERROR "demo did not write ${f}")
  endif()
endforeach()
expect_same_file(demo/report.txt ${GOLDEN}/expected/demo_report.txt)

# binkd logs: a rotated .gz file and the current plain one, oldest first,
# into the five data files; the summary line on standard error.
set(binkd ${LOGS}/binkd.log.1.gz ${LOGS}/binkd.log)
set(data_files sessions.dat numbered.dat links.dat transfer.dat lines.dat)
run(0 ingest ${binkd} --out ingest-binkd --year 2026)
expect_match("${err}" "10 sessions written, 7 links, 2 sessions without an end line, 1 failed calls, 1 lines not understood, 0 values clamped\n$" "ingest summary")
foreach(f ${data_files})
  expect_same_file(ingest-binkd/${f} ${GOLDEN}/expected/ingest_binkd/${f})
endforeach()
# The passwords of the fixture's password lines reach no data file.
foreach(f ${data_files})
  file(READ ${WORK}/ingest-binkd/${f} bytes HEX)
  foreach(secret Sw0rdf1sh hunter2)
    string(HEX ${secret} hex)
    string(FIND "${bytes}" "${hex}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "ingest-binkd/${f} holds the password ${secret}")
    endif()
  endforeach()
endforeach()
run(0 ingest ${binkd} --out ingest-domain --year 2026 --keep-domain)
file(READ ${WORK}/ingest-domain/links.dat links)
expect_match("${links}" "2:5020/52@fidonet 2:5020/0@fidonet" "--keep-domain")
run(0 ingest ${LOGS}/binkd-0.9.log --out ingest-0.9 --year 2011 --include-failed-calls)
run(0 ingest ${LOGS}/binkd-1.0.log --out ingest-1.0 --year 2011)
foreach(f ${data_files})
  expect_same_file(ingest-0.9/${f} ${GOLDEN}/expected/ingest_binkd-0.9/${f})
  expect_same_file(ingest-1.0/${f} ${GOLDEN}/expected/ingest_binkd-1.0/${f})
endforeach()
# Without --year the newest log's date gives it.
run(0 ingest ${binkd} --out ingest-mtime)
run(0 ingest ${binkd} --out ingest-days --year 2026 --since 2026-12-31 --until 2026-12-31)
expect_match("${err}" "^dodove: 4 sessions written" "one day")

# stats: every report straight from the logs.
run(0 stats ${binkd} --report stats.txt --year 2026)
expect_same_file(stats.txt ${GOLDEN}/expected/stats_binkd.txt)

run(1 ingest ${LOGS}/missing.log --out ingest-none --year 2026)
expect_match("${err}" "cannot read the log .*missing.log" "missing log")
run(2 ingest ${binkd} --out ingest-bad --since 2026-02-30)
expect_match("${err}" "--since wants a date" "bad date")
run(2 ingest ${binkd} --out ingest-bad --year 26)
run(2 ingest --out ingest-bad)
run(2 stats ${binkd})
