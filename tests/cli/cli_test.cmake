# Runs the dodove command the way a sysop does and checks exit codes,
# messages and the report bytes. Paths are relative to WORK so that the
# same script runs the Windows command under Wine.
#   -DCLI=<command> [-DEMULATOR=wine] -DWORK=<folder> -DGOLDEN=<folder relative to WORK>
#   -DLOGS=<the binkd fixture logs, relative to WORK>
#   -DCONTRIB=<the contrib folder, relative to WORK>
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

# fails(<exit code> <message regex> <args>...): the command exits with the
# code, says on standard error what is wrong, and writes nothing on
# standard output.
function(fails want regex)
  run(${want} ${ARGN})
  expect_match("${err}" "${regex}" "dodove ${ARGN}")
  if(NOT out STREQUAL "")
    message(SEND_ERROR "dodove ${ARGN}: standard output is not empty:\n${out}")
  endif()
endfunction()

function(expect_same_file got want)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${got} ${WORK}/${want}
                  RESULT_VARIABLE differ)
  if(differ)
    message(SEND_ERROR "${got} differs from ${want}")
  endif()
endfunction()

# expect_no_secret(<files> <what the command said> <secret>...): not one of
# the secrets stands in any of the files or in the text.
function(expect_no_secret files said)
  foreach(secret ${ARGN})
    string(HEX ${secret} hex)
    foreach(f ${files})
      file(READ ${f} bytes HEX)
      string(FIND "${bytes}" "${hex}" at)
      if(NOT at EQUAL -1)
        message(SEND_ERROR "${f} holds the password ${secret}")
      endif()
    endforeach()
    string(FIND "${said}" "${secret}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "the command said the password ${secret}")
    endif()
  endforeach()
endfunction()

set(data ${GOLDEN}/data/sessions_normal.dat)

# A missing report file is created; the bytes are the library's own, and
# standard output stays empty: the library's set-up lines are not shown.
run(0 detail --data ${data} --report new.txt)
expect_same_file(new.txt ${GOLDEN}/expected/detail_all.txt)
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(SEND_ERROR "detail wrote to the terminal:\nstdout: ${out}\nstderr: ${err}")
endif()
# --verbose shows them on standard error, on either side of the subcommand.
foreach(at before after)
  if(at STREQUAL before)
    run(0 --verbose detail --data ${data} --report verbose_${at}.txt)
  else()
    run(0 detail --data ${data} --report verbose_${at}.txt --verbose)
  endif()
  expect_match("${err}" "^Starting main library DODOVE\\.DLL" "--verbose ${at} the subcommand")
  if(NOT out STREQUAL "")
    message(SEND_ERROR "--verbose ${at}: the console lines reached standard output:\n${out}")
  endif()
  expect_same_file(verbose_${at}.txt ${GOLDEN}/expected/detail_all.txt)
endforeach()

# Each switch has a --no- flag; all are on by default.
run(0 detail --data ${data} --report no_status.txt --no-status)
expect_same_file(no_status.txt ${GOLDEN}/expected/detail_no_status.txt)
run(0 detail --data ${data} --report some.txt --no-send --no-rece --no-cps --no-dce --no-online)
expect_same_file(some.txt ${GOLDEN}/expected/detail_some_columns.txt)
run(0 detail --data ${data} --report tcpip.txt --host-kind 8197)
expect_same_file(tcpip.txt ${GOLDEN}/expected/detail_legend_tcpip.txt)

# Failures name the file and exit 1; the report file is left alone.
run(1 detail --data missing.dat --report kept.txt)
expect_match("${err}" "cannot read the data file missing.dat: " "missing data file")
file(SIZE ${WORK}/kept.txt size)
if(NOT size EQUAL 0)
  message(SEND_ERROR "kept.txt was written to")
endif()
run(1 detail --data ${data} --report no/such/folder.txt)
expect_match("${err}" "cannot write the report file no/such/folder.txt: " "unopenable report file")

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

# The two charts.
run(0 busy --data ${GOLDEN}/data/busy_lines_across_hour.dat --report busy.txt --start 10 --hours 3)
expect_same_file(busy.txt ${GOLDEN}/expected/busy_lines_across_hour.txt)
run(0 busy --data ${GOLDEN}/data/sessions_empty.dat --report busy_day.txt)
expect_same_file(busy_day.txt ${GOLDEN}/expected/busy_empty.txt)
run(2 busy --data ${data} --report r.txt --hours 49)
run(2 busy --data ${data} --report r.txt --start 24)
run(1 busy --data missing.dat --report r.txt)
expect_match("${err}" "cannot read the data file missing.dat" "busy: missing data file")
set(links ${GOLDEN}/data/links_shares.dat)
run(0 link-histogram --data ${links} --report link_histogram.txt)
expect_same_file(link_histogram.txt ${GOLDEN}/expected/link_plain.txt)
run(0 link-histogram --data ${links} --report link_histogram_all.txt --spacers --skip-empty --fill)
expect_same_file(link_histogram_all.txt ${GOLDEN}/expected/link_all_switches.txt)

# Standard output holds the name and nothing else.
run(0 lookup month 3)
expect_match("${out}" "^March\r?\n$" "month lookup")
run(0 lookup weekday 0)
expect_match("${out}" "^Sunday\r?\n$" "weekday lookup")
run(2 lookup season 1)
# version and --version print the command's version, then the library's
# record labelled as the library's, nothing else.
set(version "^dodove 27\\.0\\.0\r?\nlibrary version text: 2700\r?\nlibrary description: Main Quenda DLL\r?\nlibrary version code: 22\r?\n$")
run(0 version)
expect_match("${out}" "${version}" "version")
run(0 --version)
expect_match("${out}" "${version}" "--version")

# A frame file changes the glyphs; its notice is a whole line of its own.
run(0 detail --data ${data} --report ascii.txt --frames ${GOLDEN}/data/frames_ascii.txt --verbose)
expect_match("${err}" "\nDODOVE: Reading table template data \\.\\.\\. \r?\n" "frame file notice")
# A frame or template file that cannot be read leaves the built-in set, and
# the command says so.
run(0 detail --data ${data} --report no_frames.txt --frames no_frames.txt.missing)
expect_match("${err}" "cannot read the frame file no_frames.txt.missing .*built-in frames"
             "missing frame file")
expect_same_file(no_frames.txt ${GOLDEN}/expected/detail_all.txt)
run(0 detail --data ${data} --report no_templates.txt --templates no_templates.tpl)
expect_match("${err}" "cannot read the template file no_templates.tpl .*built-in captions"
             "missing template file")
expect_same_file(no_templates.txt ${GOLDEN}/expected/detail_all.txt)

run(0 view ${GOLDEN}/expected/detail_all.txt)
expect_match("${out}" "╔═══╤" "view shows UTF-8")
expect_match("${out}" "♦  Legend:\n" "view shows the legend glyph")
# --html: the report as a web page, on standard output or into a file,
# which a second run replaces.
run(0 view ${GOLDEN}/expected/detail_all.txt --html)
expect_match("${out}" "^<!DOCTYPE html>\n" "view --html writes a page")
expect_match("${out}" "<pre>\n╔═══╤" "the page's table")
expect_match("${out}" "♦  Legend:\n" "the page's legend glyph")
run(0 view ${GOLDEN}/expected/detail_all.txt --html page.html --title "a <b>")
run(0 view ${GOLDEN}/expected/detail_all.txt --html page.html --title "b & c")
file(READ ${WORK}/page.html page)
expect_match("${page}" "<h1>b &amp; c</h1>" "the second page replaced the first")
file(GLOB left ${WORK}/.page.html.*)
if(left)
  message(SEND_ERROR "temporary files left: ${left}")
endif()
run(1 view missing.txt --html page.html)
expect_match("${err}" "cannot read missing.txt" "view --html of a missing report")

# The numbered and link tables, each switch a --no- flag.
set(numbered ${GOLDEN}/data/numbered_normal.dat)
set(links ${GOLDEN}/data/links_normal.dat)
run(0 detail-numbered --data ${numbered} --report m.txt)
expect_same_file(m.txt ${GOLDEN}/expected/detail_m_all.txt)
run(0 detail-numbered --data ${numbered} --report m_some.txt --no-status --no-address --no-dce
    --no-send --no-rece --no-all --no-cps --no-online)
expect_same_file(m_some.txt ${GOLDEN}/expected/detail_m_some_columns.txt)
run(0 detail-i --data ${numbered} --report i.txt --host-kind 8197)
expect_same_file(i.txt ${GOLDEN}/expected/detail_i_all.txt)
run(2 detail-i --data ${numbered} --report i.txt --no-dce)
run(0 links --data ${links} --report links.txt)
expect_same_file(links.txt ${GOLDEN}/expected/links_all.txt)
run(0 links --data ${links} --report links_some.txt --no-address --no-send --no-rece --no-online
    --no-mailer)
expect_same_file(links_some.txt ${GOLDEN}/expected/links_some_columns.txt)
run(0 links-extended --data ${links} --report ext.txt --no-sysop --no-station)
expect_same_file(ext.txt ${GOLDEN}/expected/extended_some_columns.txt)
run(1 links --data missing.dat --report links_kept.txt)
expect_match("${err}" "cannot read the data file missing.dat" "links: missing data file")
run(1 links-extended --data missing.dat --report ext_kept.txt)
expect_match("${err}" "cannot read the data file missing.dat" "links-extended: missing data file")
file(SIZE ${WORK}/ext_kept.txt size)
if(NOT size EQUAL 0)
  message(SEND_ERROR "ext_kept.txt was written to")
endif()
# The summary tables: every switch on by default, one --no- flag each; the
# hours, the line speed and the period as the record's texts.
set(summary ${GOLDEN}/data/summary_example.dat)
set(captions --templates ${GOLDEN}/data/summary_templates.tpl --caption-variant 1)
run(0 summary --data ${summary} --report summary.txt --bar-spacing ${captions})
expect_same_file(summary.txt ${GOLDEN}/expected/summary_example.txt)
run(0 summary-i --data ${summary} --report summary_i.txt --bar-spacing ${captions})
expect_same_file(summary_i.txt ${GOLDEN}/expected/summary_i_example.txt)
run(0 summary --data ${summary} --report no_total.txt --no-total --no-time-histogram
    --no-session-histogram --no-speed-line ${captions})
expect_same_file(no_total.txt ${GOLDEN}/expected/summary_no_total_row.txt)
set(only_time --no-bbs --no-incoming --no-outgoing --no-aborted --no-send --no-rece --no-all
    --no-cps --no-online --no-ses-share --no-session-histogram)
run(0 summary --data ${summary} --report p8194.txt ${only_time} --from 68 --to 1
    --host-kind 8194 ${captions})
expect_same_file(p8194.txt ${GOLDEN}/expected/summary_period_8194.txt)
run(0 summary --data ${summary} --report p4128.txt ${only_time} --from 08 --to 20
    --period-hours 168 --host-kind 4128 ${captions})
expect_same_file(p4128.txt ${GOLDEN}/expected/summary_period_4128.txt)
run(0 summary --data ${summary} --report templated.txt --templates
    ${GOLDEN}/data/summary_templates.tpl)
expect_same_file(templated.txt ${GOLDEN}/expected/summary_templated.txt)
# An hour field holds two characters; summary-i has no speed line to set.
run(2 summary --data ${summary} --report r.txt --from 123)
expect_match("${err}" "at most two characters" "long hour")
run(2 summary-i --data ${summary} --report r.txt --line-speed 9600)
run(1 summary-i --data missing.dat --report r.txt)
expect_match("${err}" "cannot read the data file missing.dat" "summary-i missing data file")
run(0 summary --help)
expect_match("${out}" "--no-speed-line" "summary help")

# The demo writes its files into the folder it is given; standard output
# holds the report and nothing of the library's set-up.
run(0 demo demo)
expect_match("${out}" "BBS Call" "demo report")
if(out MATCHES "DODOVE|Starting main library|Plugin call")
  message(SEND_ERROR "the demo shows the library's console lines:\n${out}")
endif()
foreach(f sessions.dat numbered.dat links.dat report.txt)
  if(NOT EXISTS ${WORK}/demo/${f})
    message(SEND_ERROR "demo did not write ${f}")
  endif()
endforeach()
expect_same_file(demo/report.txt ${GOLDEN}/expected/demo_report.txt)
# Run again in the same folder, it starts its report afresh.
run(0 demo demo)
expect_same_file(demo/report.txt ${GOLDEN}/expected/demo_report.txt)

# The lines and transfer tables, with the library's own bytes.
run(0 lines --data ${GOLDEN}/data/lines_normal.bin --report lines.txt)
expect_same_file(lines.txt ${GOLDEN}/expected/lines_all.txt)
run(1 lines --data ${GOLDEN}/data/lines_cut.bin --report lines_cut.txt)
expect_match("${err}" "data file ${GOLDEN}/data/lines_cut.bin ends inside a record"
             "lines file cut short")
expect_same_file(lines_cut.txt ${GOLDEN}/expected/lines_cut.txt)
set(transfer ${GOLDEN}/data/transfer_normal.dat)
run(0 transfer --data ${transfer} --report transfer.txt)
expect_same_file(transfer.txt ${GOLDEN}/expected/transfer_all.txt)
run(0 transfer --data ${transfer} --report transfer_ane.txt --no-netmail --no-files)
expect_same_file(transfer_ane.txt ${GOLDEN}/expected/transfer_address_echomail.txt)
run(0 transfer --data missing.dat --report transfer_off.txt --no-table)
expect_same_file(transfer_off.txt ${GOLDEN}/expected/transfer_off.txt)
run(1 transfer --data missing.dat --report transfer_missing.txt)
expect_same_file(transfer_missing.txt ${GOLDEN}/expected/transfer_no_data.txt)
foreach(f lines.dat transfer.dat)
  if(NOT EXISTS ${WORK}/demo/${f})
    message(SEND_ERROR "demo did not write ${f}")
  endif()
endforeach()
# dodove caption: the plug-in set-up, then the caption on standard output.
# run_to_file(<expected exit code> <file> <args>...): standard output into
# WORK/file; sets err
function(run_to_file want file)
  execute_process(COMMAND ${EMULATOR} ${CLI} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_FILE ${WORK}/${file} ERROR_VARIABLE e)
  if(NOT rc STREQUAL want)
    message(SEND_ERROR "dodove ${ARGN}: exit ${rc}, want ${want}\nstderr: ${e}")
  endif()
  set(err "${e}" PARENT_SCOPE)
endfunction()

run_to_file(0 caption_box.txt caption "Busy histogram")
expect_same_file(caption_box.txt ${GOLDEN}/expected/cli_caption_box.txt)
run(0 caption "Busy histogram" --utf8)
expect_match("${out}" "\n  +│ Busy histogram │▐ +\n" "caption box as UTF-8")
run(0 --templates ${GOLDEN}/data/caption_example.tpl caption "Busy histogram" --utf8 --verbose)
expect_match("${err}" "Loading TBLHSTCAPTION template"  "template notice")
expect_match("${out}" "^┌────────────────┐\n│ Busy histogram │\n└────────────────┘\n\n$"
             "templated caption")
string(REPEAT "c" 256 long_caption)
run(2 caption ${long_caption})

# A malformed template ends the process with 101; its message reaches
# standard error, with --verbose or without, and standard output holds
# only the caption lines written before a late error.
foreach(verbose "" --verbose)
  run_to_file(101 bad_escape.txt --templates ${GOLDEN}/data/caption_bad_escape.tpl caption x
              ${verbose})
  expect_match("${err}" "Template ERROR : Coud not compile template\\. Translate error\\.\r?\n$"
               "escape error ${verbose}")
  file(SIZE ${WORK}/bad_escape.txt size)
  if(NOT size EQUAL 0)
    message(SEND_ERROR "escape error ${verbose}: standard output is not empty")
  endif()
  run_to_file(101 uncompiled.txt --templates ${GOLDEN}/data/caption_uncompiled.tpl caption x
              ${verbose})
  expect_match("${err}" "Template ERROR : CharsOTP have been called, but not compiled\r?\n$"
               "second-pass error ${verbose}")
  file(READ ${WORK}/uncompiled.txt bad HEX)
  string(HEX "first line" line)
  expect_match("${bad}" "^${line}0d0a$" "second-pass error ${verbose}: the caption line before it")
endforeach()

# Standard output on a full disk: every subcommand that writes there fails
# with exit 1 and says so, however little it writes.
if(EXISTS /dev/full)
  set(i 0)
  foreach(args "version" "lookup|month|3" "caption|Busy histogram" "caption|x|--utf8" "--help"
               "detail|--help" "--version" "view|${GOLDEN}/expected/demo_report.txt"
               "view|${GOLDEN}/expected/demo_report.txt|--html"
               "detail|--data|${data}|--report|-")
    string(REPLACE "|" ";" args "${args}")
    execute_process(COMMAND ${EMULATOR} ${CLI} ${args} WORKING_DIRECTORY ${WORK}
                    RESULT_VARIABLE rc OUTPUT_FILE /dev/full ERROR_VARIABLE e)
    if(NOT rc STREQUAL 1 OR NOT e MATCHES "^dodove: cannot write standard output: No space left on device\r?\n$")
      message(SEND_ERROR "dodove ${args} > /dev/full: exit ${rc}, want 1 and the message; stderr: ${e}")
    endif()
  endforeach()
endif()

# The demo ships its caption templates and heads the report with one.
run(0 demo demo_captions)
foreach(block TBLHSTCAPTION DIALUPTHC IPTHC GTHC)
  file(STRINGS ${WORK}/demo_captions/captions.tpl found REGEX "^BEGIN ${block}\r?$")
  if(NOT found)
    message(SEND_ERROR "demo captions.tpl has no block ${block}")
  endif()
endforeach()
expect_match("${out}" "║  Mailer sessions of the day  ║" "demo caption")

# binkd logs: a rotated .gz file and the current plain one, oldest first,
# into the five data files; the summary line on standard error.
set(binkd ${LOGS}/binkd.log.1.gz ${LOGS}/binkd.log)
set(data_files sessions.dat numbered.dat links.dat transfer.dat lines.dat)
run(0 ingest ${binkd} --out ingest-binkd --year 2026)
# 2:463/68's wrong password and 2:50/130's address from an IP it may not
# use: their sessions are written, but counted in no link.
expect_match("${err}" "10 sessions written, 6 links, 2 sessions without an end line, 1 failed call, 1 line not understood, 0 values clamped, 0 lines of sessions that began before the first log, 2 sessions of refused callers \\(in no link's counts\\)\n$" "ingest summary")
foreach(f ${data_files})
  expect_same_file(ingest-binkd/${f} ${GOLDEN}/expected/ingest_binkd/${f})
endforeach()
# The passwords of the fixture's password lines reach no data file.
set(written "")
foreach(f ${data_files})
  list(APPEND written ${WORK}/ingest-binkd/${f})
endforeach()
expect_no_secret("${written}" "" Sw0rdf1sh hunter2)
run(0 ingest ${binkd} --out ingest-domain --year 2026 --keep-domain)
file(READ ${WORK}/ingest-domain/links.dat links)
expect_match("${links}" "2:5020/52@fidonet 2:5020/0@fidonet" "--keep-domain")
run(0 ingest ${LOGS}/binkd-0.9.log --out ingest-0.9 --year 2011 --include-failed-calls)
run(0 ingest ${LOGS}/binkd-1.0.log --out ingest-1.0 --year 2011)
foreach(f ${data_files})
  expect_same_file(ingest-0.9/${f} ${GOLDEN}/expected/ingest_binkd-0.9/${f})
  expect_same_file(ingest-1.0/${f} ${GOLDEN}/expected/ingest_binkd-1.0/${f})
endforeach()
# Given newest first, the logs are read oldest first all the same, and it is said.
run(0 ingest ${LOGS}/binkd.log ${LOGS}/binkd.log.1.gz --out ingest-reversed --year 2026)
expect_match("${err}" "not in the order given: [^\n]*binkd.log.1.gz, [^\n]*binkd.log\n" "newest first")
foreach(f ${data_files})
  expect_same_file(ingest-reversed/${f} ${GOLDEN}/expected/ingest_binkd/${f})
endforeach()
# binkd's console output is not its log.
run(1 ingest ${LOGS}/binkd-console.txt --out ingest-console --year 2026)
expect_match("${err}" "no mailer log lines in [^\n]*binkd-console.txt: neither binkd's nor ifcico's log\n" "console output")
# ifcico's log, told by its lines: each node's real sessions of every kind
# (ifcico's own TCP protocol, Hydra and ZedZap both ways, a password refused
# each way, a call where nothing listens, a file that broke, a caller
# killed), with the calls that never connected.
foreach(node lakeside harbour)
  run(0 ingest ${LOGS}/ifcico-${node}.log --out ingest-ifcico-${node} --year 2027
      --include-failed-calls)
  foreach(f ${data_files})
    expect_same_file(ingest-ifcico-${node}/${f} ${GOLDEN}/expected/ingest_ifcico_${node}/${f})
  endforeach()
endforeach()
expect_match("${err}" "7 sessions written, 1 link, 1 session without an end line, 0 failed calls"
             "ifcico summary")
# A node running binkd and ifcico, a modem line among ifcico's: one set of
# data files, the sessions in time order, one link, the TCP/IP line beside
# the modem line.
set(mixed ${LOGS}/mixed-node/iflog ${LOGS}/mixed-node/binkd.log)
run(0 ingest ${mixed} --out ingest-mixed --year 2027 --include-failed-calls)
expect_match("${err}" "9 sessions written, 2 links, 0 sessions without an end line, 2 failed calls, 0 lines not understood" "mixed summary")
foreach(f ${data_files})
  expect_same_file(ingest-mixed/${f} ${GOLDEN}/expected/ingest_mixed/${f})
endforeach()
# Its report: the lines table names the modem line and the TCP/IP line.
run(0 stats ${mixed} --year 2027 --report stats-mixed.txt)
run(0 view stats-mixed.txt)
expect_match("${out}" "║ 1 │ ifcico and binkd TCP/IP +│ +\\.\\.\\.│ 1-Jan-2027 - 1-Jan-2027 +║" "the TCP/IP line")
expect_match("${out}" "║ 2 │ pts/0 +│ +\\.\\.\\.│ 1-Jan-2027 - 1-Jan-2027 +║" "the modem line")
file(MAKE_DIRECTORY ${WORK}/secrets)
# ifcico logs the remote's password in clear, and both passwords of a
# refused one: not a byte of them reaches a data file, a report, a page, a
# packet, standard output or standard error.
run(0 stats ${LOGS}/ifcico-lakeside.log ${LOGS}/ifcico-harbour.log --year 2027
    --report secrets/report.txt --html secrets/page.html --pkt secrets --area IFCICO.STAT
    --from-address 2:5020/10)
set(said "${out}${err}")
run(0 stats ${mixed} --year 2027 --report secrets/mixed.txt)
string(APPEND said "${out}${err}")
file(GLOB written ${WORK}/secrets/* ${WORK}/ingest-ifcico-*/* ${WORK}/ingest-mixed/*)
list(LENGTH written n)
if(n LESS 18)
  message(SEND_ERROR "the secrets' runs wrote ${n} files: ${written}")
endif()
expect_no_secret("${written}" "${said}" Kw4Zp9Xq2L Hm3Tq8Vd5R Zr4kWv8Ny3 Qx7gLm2Tw9)
# Without --year the newest log's date gives it.
run(0 ingest ${binkd} --out ingest-mtime)
run(0 ingest ${binkd} --out ingest-days --year 2026 --since 2026-12-31 --until 2026-12-31)
expect_match("${err}" "^dodove: 4 sessions written" "one day")

# stats: every report straight from the logs.
run(0 stats ${binkd} --report stats.txt --year 2026)
expect_same_file(stats.txt ${GOLDEN}/expected/stats_binkd.txt)
# --html FILE: the same report, and a page of what this run appended; a
# page whose folder is missing or standard output is refused before
# anything is read or written.
run(0 stats ${binkd} --report stats-html.txt --year 2026 --html stats.html --node 2:5020/1)
expect_same_file(stats-html.txt ${GOLDEN}/expected/stats_binkd.txt)
file(READ ${WORK}/stats.html page)
expect_match("${page}" "<title>Mailer statistics of 2:5020/1</title>" "stats page title")
expect_match("${page}" "<dt>Period</dt><dd>2026-12-30 to 2027-01-01</dd>" "stats page period")
string(REGEX MATCHALL "<pre>" blocks "${page}")
list(LENGTH blocks one_run)
# The page of a second run into the same report shows that run's reports
# alone.
run(0 stats ${binkd} --report stats-html.txt --year 2026 --html stats.html)
file(READ ${WORK}/stats.html page)
string(REGEX MATCHALL "<pre>" blocks "${page}")
list(LENGTH blocks second_run)
if(NOT second_run EQUAL one_run)
  message(SEND_ERROR "the second page has ${second_run} blocks, the first ${one_run}")
endif()
run(0 stats ${binkd} --report stats-html-since.txt --year 2026 --html stats.html --since 2026-12-31)
file(READ ${WORK}/stats.html page)
expect_match("${page}" "<dt>Period</dt><dd>2026-12-31 to 2027-01-01</dd>" "stats page --since")
run(1 stats ${binkd} --report not-made.txt --year 2026 --html no/such/page.html)
expect_match("${err}" "--html no/such/page.html: no folder no/such\n$" "stats --html into a missing folder")
run(2 stats ${binkd} --report not-made.txt --year 2026 --html -)
if(EXISTS ${WORK}/not-made.txt)
  message(SEND_ERROR "a refused stats run wrote its report")
endif()

# The log's texts in the report's code page: a log whose sysops wrote in
# UTF-8, CP866 and KOI8-R, and a station in CP1251. UTF-8 is read as
# UTF-8; any other text in --log-charset, its bytes kept when that is the
# code page itself.
set(charsets ${LOGS}/binkd-charsets.log)
run(0 stats ${charsets} --year 2026 --codepage 866 --log-charset cp866 --report cp866.txt)
expect_same_file(cp866.txt ${GOLDEN}/expected/stats_codepage_866.txt)
run(0 stats ${charsets} --year 2026 --codepage 437 --report cp437.txt)
expect_same_file(cp437.txt ${GOLDEN}/expected/stats_codepage_437.txt)
run(0 stats ${charsets} --year 2026 --report cp437_default.txt)
expect_same_file(cp437_default.txt ${GOLDEN}/expected/stats_codepage_437.txt)
# Code page 850 lacks the junctions of single with double lines; its frame
# file draws the tables with the double-line junctions it has.
run(0 stats ${charsets} --year 2026 --codepage 850 --frames ${CONTRIB}/cp850.frames --report cp850.txt)
expect_same_file(cp850.txt ${GOLDEN}/expected/stats_codepage_850.txt)
foreach(charset koi8r cp1251)
  string(TOUPPER ${charset} name)
  string(REPLACE "KOI8R" "KOI8-R" name ${name})
  run(0 ingest ${charsets} --year 2026 --codepage 866 --log-charset ${name} --out ingest-${charset})
  expect_same_file(ingest-${charset}/links.dat ${GOLDEN}/expected/ingest_charsets_${charset}/links.dat)
endforeach()
# view and the web page read the report in the code page given.
run(0 view cp866.txt --codepage 866)
foreach(want "│Сергей Смирнов        │" "│Иван Сидоров          │" "╔═══╤═══" "♦  Legend:
" "│▒∙∙∙∙")
  expect_match("${out}" "${want}" "view --codepage 866")
endforeach()
run(0 view cp866.txt)
if(out MATCHES "Иван")
  message(SEND_ERROR "view without --codepage read the report as code page 866")
endif()
run(0 view cp850.txt --codepage 850)
expect_match("${out}" "│Åsa Øberg             │" "view --codepage 850")
run(0 stats ${charsets} --year 2026 --codepage 866 --log-charset cp866 --report cp866_page.txt
    --html cp866.html)
file(READ ${WORK}/cp866.html page)
expect_match("${page}" "│Иван Сидоров          │" "stats --codepage 866 --html")
expect_match("${page}" "♦  Legend:" "the legend glyph on the 866 page")
fails(2 "--codepage: 852 is not 437, 850 or 866" stats ${charsets} --report r.txt --codepage 852)
fails(2 "--codepage: cp866 is not 437, 850 or 866" view cp866.txt --codepage cp866)
fails(2 "--log-charset: UTF-16 is none of CP437, CP850, CP866, CP1251, CP1252, KOI8-R, KOI8-U, ISO-8859-1"
      ingest ${charsets} --out ingest-bad --log-charset UTF-16)
# Days counted back from now: DODOVE_NOW stands for the clock, so the
# cases hold on any day. The fixture's days have 5, 4 and 1 sessions.
# days(<now> <since> <until> <sessions>)
function(days now since until sessions)
  set(ENV{DODOVE_NOW} ${now})
  run(0 ingest ${binkd} --out ingest-rel --year 2026 --since=${since} --until=${until})
  unset(ENV{DODOVE_NOW})
  expect_match("${err}" "^dodove: ${sessions} sessions? written" "${since}..${until} at ${now}")
endfunction()
days(2027-01-01 yesterday yesterday 4)
days(2027-01-01T00:00:01 -1d -1d 4)
days(2026-12-31T23:59:59 today today 4)
days(2027-01-01 -2d yesterday 9)
days(2027-01-02 -3d -3d 5)
days(2027-01-01 -0d today 1)
days(2027-03-01 -60d -60d 4)  # back over February and the year's end
days(2030-06-01 today today 0)
# The same files as the days themselves give.
set(ENV{DODOVE_NOW} 2027-01-01T06:15:00)
run(0 ingest ${binkd} --out ingest-yesterday --year 2026 --since yesterday --until yesterday)
unset(ENV{DODOVE_NOW})
run(0 ingest ${binkd} --out ingest-dec31 --year 2026 --since 2026-12-31 --until 2026-12-31)
foreach(f ${data_files})
  expect_same_file(ingest-yesterday/${f} ingest-dec31/${f})
endforeach()
# Without DODOVE_NOW, today is the clock's local day (unless the day
# changes between the two looks at the clock).
string(TIMESTAMP before "%Y-%m-%d")
run(0 ingest ${binkd} --out ingest-today --year 2026 --until today)
set(err_today "${err}")
string(TIMESTAMP after "%Y-%m-%d")
if(before STREQUAL after)
  run(0 ingest ${binkd} --out ingest-clock --year 2026 --until ${before})
  if(NOT err STREQUAL err_today)
    message(SEND_ERROR "--until today is not --until ${before}:\n${err_today}\n${err}")
  endif()
endif()

# binkd's configuration: links, our own addresses and the log with its
# rotated files (newest first: binkd, binkd.1.gz, binkd.2, dated as
# logrotate leaves them). The passwords must reach nothing written.
set(secret Pr1vate-Kest7rel)
set(etc binkd-etc)
file(MAKE_DIRECTORY ${WORK}/${etc}/log)
file(WRITE ${WORK}/${etc}/binkd.cfg "# the main file
domain fidonet outb 2
domain fido alias-for fidonet
address 2:463/68@fidonet 2:5020/1.7@fido   # our AKAs: 2:463/68 is no link
log log/binkd
include binkd.inc
")
file(WRITE ${WORK}/${etc}/binkd.inc "node 2:5020/52 -nr f52.n5020.z2.binkp.net ${secret} c
node 2:5020/999 * \"${secret} two\"   # a silent link
node 5020/1042 -md - ${secret}
node - ${secret}   # typed wrong: skipped with a warning that does not repeat it
")
file(COPY_FILE ${WORK}/${LOGS}/binkd.log ${WORK}/${etc}/log/binkd)
file(COPY_FILE ${WORK}/${LOGS}/binkd.log.1.gz ${WORK}/${etc}/log/binkd.1.gz)
file(WRITE ${WORK}/${etc}/log/binkd.2 "+ 20 Dec 10:00:00 [1900] call to 2:5020/777@fidonet
+ 20 Dec 10:00:01 [1900] outgoing session with old.example [192.0.2.77]
+ 20 Dec 10:00:02 [1900] addr: 2:5020/777@fidonet
+ 20 Dec 10:00:05 [1900] done (to 2:5020/777@fidonet, OK, S/R: 0/0 (0/0 bytes))
a line binkd.2 alone has
")
foreach(pair "binkd;2027-01-01 12:00" "binkd.1.gz;2026-12-31 00:08" "binkd.2;2026-12-20 10:01")
  list(GET pair 0 name)
  list(GET pair 1 time)
  execute_process(COMMAND touch -d "${time}" ${WORK}/${etc}/log/${name})
endforeach()

run(0 stats --binkd-config ${etc}/binkd.cfg --report cfg-stats.txt)
set(streams "${out}${err}")
expect_match("${err}" "binkd.inc:4: the node line does not start with an FTN address" "node warning")
expect_match("${err}" "dodove: 11 sessions written, 7 links, .* 2 lines not understood" "all three logs")
run(0 view cfg-stats.txt)
# Link table rows: the silent link with no sessions, no row for our own address.
expect_match("${out}" "║ 2:5020/999      │  0│    0b│    0b│    0b│ 00:00 │  0.00%│ +║" "silent link")
expect_match("${out}" "║ 2:5020/777      │  1│" "a link of the oldest log")
if(out MATCHES "║ 2:463/68 +│ +[0-9]+│")
  message(SEND_ERROR "our own address 2:463/68 is in the link table:\n${out}")
endif()
expect_match("${out}" "║ 2:5020/999     │ +│ +│ +║" "silent link in the extended table")
set(ENV{DODOVE_NOW} 2027-01-01T06:15:00)
run(0 ingest --binkd-config ${etc}/binkd.cfg --out cfg-yesterday --since yesterday --until yesterday)
unset(ENV{DODOVE_NOW})
string(APPEND streams "${out}${err}")
# binkd.2's last line is older than the day: it is not read.
expect_match("${err}" "dodove: 4 sessions written, 5 links, .* 1 line not understood" "since yesterday")
file(READ ${WORK}/cfg-yesterday/links.dat links)
# (file(READ) drops the CRs.)
expect_match("${links}" "\n2:5020/999\n" "silent link in links.dat")
file(READ ${WORK}/cfg-yesterday/transfer.dat transfer)
expect_match("${transfer}" "(^|\n)2:5020/999\n" "silent link in transfer.dat")
run(0 ingest --binkd-config ${etc}/binkd.cfg --out cfg-newest --since 2027-01-01)
# Its one session is with our own address.
expect_match("${err}" "dodove: 1 session written, 3 links" "only the newest log")
string(APPEND streams "${out}${err}")
# Logs given on the command line are read instead; the links still come
# from the configuration.
run(0 ingest ${LOGS}/binkd.log --binkd-config ${etc}/binkd.cfg --out cfg-given --year 2026 --keep-domain)
file(READ ${WORK}/cfg-given/links.dat links)
expect_match("${links}" "\n2:5020/999@fidonet\n" "silent link with its domain")
string(APPEND streams "${out}${err}")
string(FIND "${streams}" "${secret}" at)
if(NOT at EQUAL -1)
  message(SEND_ERROR "a password of the binkd configuration reached the terminal:\n${streams}")
endif()
string(HEX "${secret}" secret_hex)
set(written cfg-stats.txt)
foreach(dir cfg-yesterday cfg-newest cfg-given)
  foreach(f ${data_files})
    list(APPEND written ${dir}/${f})
  endforeach()
endforeach()
foreach(f ${written})
  file(READ ${WORK}/${f} bytes HEX)
  string(FIND "${bytes}" "${secret_hex}" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "${f} holds a password of the binkd configuration")
  endif()
endforeach()

# The daily runs contrib/ ships (the cron lines and the service's command),
# as written there but with this test's folders for the system's: each
# makes yesterday's packet or page from binkd's configuration.
file(STRINGS ${WORK}/${CONTRIB}/dodove-stats.cron daily REGEX "^#?[0-9].* dodove stats ")
file(READ ${WORK}/${CONTRIB}/dodove-stats.service service)
string(REGEX REPLACE "\\\\\n *" " " service "${service}")
string(REGEX MATCH "ExecStart=/usr/bin/dodove stats [^\n]*" exec "${service}")
list(APPEND daily "${exec}")
list(LENGTH daily count)
if(NOT count EQUAL 3)
  message(SEND_ERROR "contrib/ should hold two cron lines and a service command: ${daily}")
endif()
set(n 0)
foreach(line ${daily})
  math(EXPR n "${n} + 1")
  string(REGEX REPLACE "^.*dodove stats " "stats " cmd "${line}")
  string(REPLACE "/etc/binkd/binkd.cfg" "${etc}/binkd.cfg" cmd "${cmd}")
  string(REPLACE "/var/spool/ftn/localinbound" "daily-${n}" cmd "${cmd}")
  string(REPLACE "/var/www/html/binkd.html" "daily-${n}/binkd.html" cmd "${cmd}")
  file(MAKE_DIRECTORY ${WORK}/daily-${n})
  separate_arguments(args UNIX_COMMAND "${cmd}")
  set(ENV{DODOVE_NOW} 2027-01-01T06:15:00)
  run(0 ${args})
  unset(ENV{DODOVE_NOW})
  expect_match("${err}" "dodove: 4 sessions written" "contrib's run ${n}: ${cmd}")
  file(GLOB made RELATIVE ${WORK}/daily-${n} ${WORK}/daily-${n}/*)
  list(REMOVE_ITEM made .dodove-msgid)
  if(NOT made MATCHES "^[0-9a-f]+\\.pkt$|^binkd\\.html$")
    message(SEND_ERROR "contrib's run ${n} (${cmd}) made: ${made}")
  endif()
endforeach()

# The history way of contrib/: the hourly keep, then the morning's keep and
# report from the history, as written there but with this test's folders.
# The Windows command has no history and says so.
if(EMULATOR STREQUAL "")
  file(STRINGS ${WORK}/${CONTRIB}/dodove-history.cron history_lines REGEX "^#?[0-9].* dodove ")
  list(LENGTH history_lines count)
  if(NOT count EQUAL 3)
    message(SEND_ERROR "dodove-history.cron should hold three lines: ${history_lines}")
  endif()
  set(ENV{DODOVE_DB} ${WORK}/daily-history.sqlite)
  file(REMOVE ${WORK}/daily-history.sqlite ${WORK}/daily-history.sqlite-wal)
  set(ENV{DODOVE_NOW} 2027-01-01T06:15:00)
  set(n 0)
  foreach(line ${history_lines})
    math(EXPR n "${n} + 1")
    string(REGEX REPLACE "^#?[0-9* ]+ +ftn +" "" line "${line}")
    string(REPLACE "/etc/binkd/binkd.cfg" "${etc}/binkd.cfg" line "${line}")
    string(REPLACE "/var/spool/ftn/localinbound" "history-${n}" line "${line}")
    string(REPLACE "/var/www/html/binkd.html" "history-${n}/binkd.html" line "${line}")
    file(MAKE_DIRECTORY ${WORK}/history-${n})
    string(REPLACE " && " ";" commands "${line}")
    foreach(cmd ${commands})
      string(REGEX REPLACE "^dodove " "" cmd "${cmd}")
      separate_arguments(args UNIX_COMMAND "${cmd}")
      run(0 ${args})
      if(cmd MATCHES "^stats")
        expect_match("${err}" "dodove: 4 sessions written" "contrib's history run ${n}: ${cmd}")
        file(GLOB made RELATIVE ${WORK}/history-${n} ${WORK}/history-${n}/*)
        list(REMOVE_ITEM made .dodove-msgid)
        if(NOT made MATCHES "^[0-9a-f]+\\.pkt$|^binkd\\.html$")
          message(SEND_ERROR "contrib's history run ${n} (${cmd}) made: ${made}")
        endif()
      elseif(n EQUAL 1)
        expect_match("${err}" "dodove: [1-9][0-9]* sessions added" "contrib's hourly keep")
      else()
        expect_match("${err}" "dodove: 0 sessions added" "contrib's keep again")
      endif()
    endforeach()
  endforeach()
  unset(ENV{DODOVE_NOW})
  unset(ENV{DODOVE_DB})
else()
  fails(2 "built without the history" keep ${LOGS}/binkd.log --db nowhere.sqlite)
  fails(2 "built without the history" stats --db nowhere.sqlite --report nowhere.txt)
endif()

run(1 ingest ${LOGS}/missing.log --out ingest-none --year 2026)
expect_match("${err}" "cannot read the log .*missing.log" "missing log")
run(2 ingest ${binkd} --out ingest-bad --year 26)
fails(1 "cannot read the history .*missing.sts" ingest --binlog ${LOGS}/missing.sts --out ingest-none)
run(2 stats ${binkd})

# Wrong input: each case exits with the code the README gives and names
# what is wrong.
file(MAKE_DIRECTORY ${WORK}/a-folder)
file(WRITE ${WORK}/kept-report.txt "kept\n")
fails(1 "cannot read a-folder: Is a directory" view a-folder)
fails(1 "cannot read missing.txt: " view missing.txt)
fails(1 "cannot read the log a-folder" ingest a-folder --out ingest-folder --year 2026)
fails(1 "cannot read the log a-folder" stats a-folder --report kept-report.txt --year 2026)
fails(1 "cannot read the log a-folder" stats ${binkd} a-folder --report kept-report.txt)
fails(1 "cannot read the data file a-folder: Is a directory" detail --data a-folder --report r.txt)
fails(1 "cannot write the report file a-folder: Is a directory" detail --data ${data} --report a-folder)
fails(1 "data file ${data} ends inside a record .*probably not a lines data file"
      lines --data ${data} --report lines_junk.txt)
fails(2 "--year: 0 is out of range: 1000 to 9999" ingest ${binkd} --out ingest-bad --year 0)
fails(2 "--year: 10000 is out of range" ingest ${binkd} --out ingest-bad --year 10000)
fails(2 "--since 2024-02-30: that day does not exist \\(2024-02 has 29 days\\)"
      ingest ${binkd} --out ingest-bad --since 2024-02-30)
fails(2 "--until 2026-04-31: that day does not exist" stats ${binkd} --report r.txt --until 2026-04-31)
fails(2 "--since 2026-13-01: there is no month 13" ingest ${binkd} --out ingest-bad --since 2026-13-01)
fails(2 "--since wants a date as YYYY-MM-DD, today, yesterday or -Nd \\(N days back\\): 2026-1-05"
      ingest ${binkd} --out ingest-bad --since 2026-1-05)
foreach(bad tomorrow Today -1 1d -1w -123456d)
  fails(2 "--until wants a date as YYYY-MM-DD, today, yesterday or -Nd \\(N days back\\): ${bad}\n"
        ingest ${binkd} --out ingest-bad --until=${bad})
endforeach()
fails(2 "--since -1d is later than --until -2d" ingest ${binkd} --out ingest-bad --since -1d --until -2d)
fails(2 "nothing to read: give mailer logs, --binkd-config" ingest --out ingest-bad)
fails(1 "cannot read the binkd configuration missing.cfg: " ingest --binkd-config missing.cfg --out ingest-bad)
fails(1 "cannot read the binkd configuration a-folder: Is a directory" stats --binkd-config a-folder --report kept-report.txt)
file(WRITE ${WORK}/no-log.cfg "address 2:5020/1\n")
fails(2 "the binkd configuration no-log.cfg names no log; give the log to read"
      stats --binkd-config no-log.cfg --report kept-report.txt)
file(WRITE ${WORK}/gone-log.cfg "log gone/binkd\n")
fails(1 "cannot read the log gone/binkd: it does not exist" ingest --binkd-config gone-log.cfg --out ingest-bad)
file(WRITE ${WORK}/loop.cfg "include loop.cfg\n")
fails(1 "loop.cfg \\(included from loop.cfg:1\\) is already being read: its includes loop"
      ingest --binkd-config loop.cfg --out ingest-bad)
foreach(now 2026-12-32 2026-12-31T24:00:00 2026-12-31T12:00 yesterday)
  set(ENV{DODOVE_NOW} ${now})
  fails(2 "DODOVE_NOW.* ${now}" ingest ${binkd} --out ingest-bad --since yesterday)
endforeach()
unset(ENV{DODOVE_NOW})
fails(2 "--since 2026-12-31 is later than --until 2026-12-30"
      ingest ${binkd} --out ingest-bad --since 2026-12-31 --until 2026-12-30)
fails(2 "--hours: abc is not a whole number" busy --data ${data} --report r.txt --hours abc)
fails(2 "--hours: 49 is out of range: 1 to 48" busy --data ${data} --report r.txt --hours 49)
fails(2 "--start: 1x is not a whole number" busy --data ${data} --report r.txt --start 1x)
fails(2 "--host-kind: abc is not a whole number" detail --data ${data} --report r.txt --host-kind abc)
fails(2 "number: 3rd is not a whole number" lookup month 3rd)
fails(2 "there is no month 13 \\(months are 1 to 12\\)" lookup month 13)
fails(2 "there is no month 0" lookup month 0)
fails(2 "there is no weekday 7" lookup weekday 7)
fails(2 "there is no title 6" lookup title 6)
fails(2 "there is no title 22" lookup title 22)
fails(2 "frobnicate is not a subcommand; dodove --help lists them" frobnicate)
fails(2 "frobnicate is not a subcommand" --verbose frobnicate --data x)
fails(2 "--bogus is not an option of dodove" --bogus)
file(READ ${WORK}/kept-report.txt kept)
if(NOT kept STREQUAL "kept\n")
  message(SEND_ERROR "a failed stats appended to its report:\n${kept}")
endif()
if(EXISTS ${WORK}/ingest-bad)
  message(SEND_ERROR "a refused ingest made its folder")
endif()

# Help: "dodove help [SUBCOMMAND]" shows it; every subcommand's help lists
# the library options, and required options read as such.
run(0 help)
expect_match("${out}" "\nSubcommands:\r?\n" "dodove help")
run(0 help ingest)
expect_match("${out}" "logs LOG\\.\\.\\. \\(or --binkd-config\\).*--binlog FILE.*--fd-inhist FILE.*--fd-outhist FILE"
             "help ingest")
run(0 --help)
string(REGEX MATCHALL "\n  [a-z][a-z-]+ " listed "${out}")
foreach(sub detail caption ingest stats)
  if(NOT "${listed}" MATCHES "  ${sub} ")
    message(SEND_ERROR "dodove --help does not list ${sub}:\n${out}")
  endif()
endforeach()
foreach(line IN LISTS listed)
  string(STRIP "${line}" sub)
  run(0 ${sub} --help)
  foreach(option --frames --templates --verbose)
    expect_match("${out}" "\n  ${option} " "${sub} --help")
  endforeach()
  if(out MATCHES "REQUIRED|\\.\\.\\. \\.\\.\\.")
    message(SEND_ERROR "${sub} --help:\n${out}")
  endif()
endforeach()
# --report -: the report alone on standard output, through a pipe into
# cat (a captured variable would lose the CRs); with --verbose the
# library's notices on standard error.
find_program(CAT cat REQUIRED)
# run_piped(<expected exit code> <file> <args>...): standard output | cat > WORK/file; sets err
function(run_piped want file)
  execute_process(COMMAND ${EMULATOR} ${CLI} ${ARGN} COMMAND ${CAT} WORKING_DIRECTORY ${WORK}
                  RESULTS_VARIABLE rcs OUTPUT_FILE ${WORK}/${file} ERROR_VARIABLE e)
  list(GET rcs 0 rc)
  set(err "${e}" PARENT_SCOPE)
  if(NOT rc STREQUAL want)
    message(SEND_ERROR "dodove ${ARGN} | cat: exit ${rc}, want ${want}\nstderr: ${e}")
  endif()
endfunction()
run_piped(0 piped.txt detail --data ${data} --report -)
expect_same_file(piped.txt ${GOLDEN}/expected/detail_all.txt)
run_piped(0 piped_ascii.txt detail --verbose --data ${data} --report - --frames ${GOLDEN}/data/frames_ascii.txt)
expect_match("${err}" "Reading table template data" "frame file notice on standard error")
expect_same_file(piped_ascii.txt ${GOLDEN}/expected/detail_ascii_frame.txt)
run_piped(0 piped_stats.txt stats ${binkd} --report - --year 2026)
expect_same_file(piped_stats.txt ${GOLDEN}/expected/stats_binkd.txt)
run_piped(1 piped_missing.txt detail --data missing.dat --report -)
expect_match("${err}" "cannot read the data file missing.dat" "missing data file with --report -")

# dodove post and stats --pkt: one packet under a new 8-hex-digit name,
# nothing else left in the folder but the last message serial used.
file(MAKE_DIRECTORY ${WORK}/inbound)
run(0 post ${GOLDEN}/expected/demo_report.txt --pkt inbound --area BINKD.STAT
    --from-address 2:5020/1 --max-message-bytes 4000)
expect_match("${err}" "inbound[/\\\\][0-9a-f]+\\.pkt: [4-9] messages to BINKD.STAT" "post summary")
run(0 stats ${binkd} --year 2026 --pkt inbound --area BINKD.STAT --from-address 2:5020/1.3)
file(GLOB written RELATIVE ${WORK}/inbound ${WORK}/inbound/*)
list(REMOVE_ITEM written .dodove-msgid)
file(READ ${WORK}/inbound/.dodove-msgid last_serial)
if(NOT last_serial MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]\n$")
  message(SEND_ERROR "inbound/.dodove-msgid holds '${last_serial}'")
endif()
list(LENGTH written count)
if(NOT count EQUAL 2)
  message(SEND_ERROR "inbound holds ${written}, want two packets")
endif()
foreach(f ${written})
  if(NOT f MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]\\.pkt$")
    message(SEND_ERROR "inbound/${f} is not an 8-hex-digit .pkt name")
  endif()
endforeach()

# The messages' CHRS kludge names the report's code page.
# packet_hex(<folder> <variable>): the one packet in WORK/folder, as hex
function(packet_hex folder var)
  file(GLOB packets ${WORK}/${folder}/*.pkt)
  list(LENGTH packets count)
  if(NOT count EQUAL 1)
    message(SEND_ERROR "${folder} holds ${count} packets, want one")
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  file(READ ${packets} bytes HEX)
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()
foreach(page 866 437)
  string(HEX "CHRS: CP${page} 2" kludge)
  set(chrs${page} "01${kludge}0d")  # after its ^A, before the CR that ends it
endforeach()
file(MAKE_DIRECTORY ${WORK}/inbound866 ${WORK}/inbound866s)
run(0 post cp866.txt --codepage 866 --pkt inbound866 --area BINKD.STAT --from-address 2:5020/1)
run(0 stats ${charsets} --year 2026 --codepage 866 --pkt inbound866s --area BINKD.STAT
    --from-address 2:5020/1)
foreach(folder inbound866 inbound866s)
  packet_hex(${folder} bytes)
  expect_match("${bytes}" "${chrs866}" "${folder}: the CHRS kludge of code page 866")
  if(bytes MATCHES "${chrs437}")
    message(SEND_ERROR "${folder}: a code page 437 kludge in a code page 866 packet")
  endif()
endforeach()

# Bad input: a message, and nothing written (no packet, no report file).
file(MAKE_DIRECTORY ${WORK}/refused)
set(post_ok post ${GOLDEN}/expected/detail_all.txt --pkt refused --area BINKD.STAT)
# --pkt-password-file: the password from the file's first line, not from
# the command line; never shown in a message.
file(MAKE_DIRECTORY ${WORK}/inbound_pw)
file(WRITE ${WORK}/pw.txt "s3cret\r\nsecond line\n")
file(CHMOD ${WORK}/pw.txt PERMISSIONS OWNER_READ OWNER_WRITE)
run(0 post ${GOLDEN}/expected/detail_all.txt --pkt inbound_pw --area BINKD.STAT
    --from-address 2:5020/1 --pkt-password-file pw.txt)
packet_hex(inbound_pw bytes)
string(HEX "s3cret" secret)
expect_match("${bytes}" "^.*${secret}0000" "the password from the file in the packet header")
if(err MATCHES "s3cret|every user")
  message(SEND_ERROR "post --pkt-password-file: ${err}")
endif()
file(WRITE ${WORK}/pw9.txt "123456789\n")
fails(2 "the password in pw9.txt is 9 characters long; a packet password has at most 8\n$"
      ${post_ok} --from-address 2:5020/1 --pkt-password-file pw9.txt)
fails(1 "cannot read the password file missing-pw.txt: " ${post_ok} --from-address 2:5020/1
      --pkt-password-file missing-pw.txt)
fails(2 "--pkt-password excludes --pkt-password-file" ${post_ok} --from-address 2:5020/1
      --pkt-password x --pkt-password-file pw.txt)
if(NOT EMULATOR)
  # A file every user can read is used, with a warning.
  file(MAKE_DIRECTORY ${WORK}/inbound_pw_open)
  file(WRITE ${WORK}/pw_open.txt "open\n")
  file(CHMOD ${WORK}/pw_open.txt PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  run(0 stats ${binkd} --year 2026 --pkt inbound_pw_open --area BINKD.STAT
      --from-address 2:5020/1 --pkt-password-file pw_open.txt)
  expect_match("${err}" "every user can read the password file pw_open.txt; chmod o-r pw_open.txt"
               "a password file others can read")
  packet_hex(inbound_pw_open bytes)
  string(HEX "open" secret)
  expect_match("${bytes}" "^.*${secret}00000000" "the password from the open file")
endif()

foreach(bad_address 2:5020 5020/1 2:5020/1.2.3 2:5020/1@fidonet 0:5020/1 2:70000/1 "2:5020/1 ")
  run(2 ${post_ok} --from-address ${bad_address})
  expect_match("${err}" "--from-address wants an address zone:net/node" "address ${bad_address}")
endforeach()
run(2 ${post_ok} --from-address 2:5020/1 --to-address 2:5020)
expect_match("${err}" "--to-address wants an address" "bad --to-address")
run(2 post ${GOLDEN}/expected/detail_all.txt --pkt refused --area "BINKD STAT" --from-address 2:5020/1)
expect_match("${err}" "--area wants an echo tag without blanks" "area with a blank")
run(2 ${post_ok} --from-address 2:5020/1 --pkt-password 123456789)
expect_match("${err}" "--pkt-password is 9 characters long; a packet password has at most 8" "long password")
if(err MATCHES "123456789")
  message(SEND_ERROR "the refused password is shown: ${err}")
endif()
run(2 ${post_ok} --from-address 2:5020/1 --pkt-password "se\tcret")
expect_match("${err}" "--pkt-password holds a control byte\n$" "password with a tab, not shown")
run(2 ${post_ok} --from-address 2:5020/1 --subject "two\nlines")
expect_match("${err}" "--subject holds a control byte" "subject with a line end")
run(1 post ${GOLDEN}/expected/detail_all.txt --pkt no-such-folder --area BINKD.STAT --from-address 2:5020/1)
expect_match("${err}" "--pkt: no folder no-such-folder\n$" "missing packet folder")
run(1 post ${GOLDEN}/expected/detail_all.txt --pkt ${GOLDEN}/expected/detail_all.txt --area BINKD.STAT --from-address 2:5020/1)
expect_match("${err}" "--pkt: no folder [^\n]*detail_all.txt\n$" "packet folder that is a file")
run(1 post missing_report.txt --pkt refused --area BINKD.STAT --from-address 2:5020/1)
expect_match("${err}" "cannot read the report file missing_report.txt" "missing report")
run(2 stats ${binkd} --year 2026 --report refused_stats.txt --pkt refused --area "A B" --from-address 2:5020/1)
run(2 stats ${binkd} --year 2026 --report refused_stats.txt --area BINKD.STAT)
run(2 stats ${binkd} --year 2026 --pkt refused --from-address 2:5020/1)
expect_match("${err}" "--pkt wants --area TAG and --from-address ADDRESS" "--pkt without --area")
if(EXISTS ${WORK}/refused_stats.txt)
  message(SEND_ERROR "a refused stats run wrote its report file")
endif()
file(GLOB left ${WORK}/refused/*)
if(left)
  message(SEND_ERROR "refused runs left ${left}")
endif()

# ---- stats for a sysop who posts it daily ----
set(ENV{LC_ALL} C.UTF-8)  # the typed texts below are UTF-8

# --reports: only the reports named, in their usual order, whatever the
# order of the list; a name that is no report is a usage error.
run(0 stats ${binkd} --year 2026 --reports busy,detail --report reports.txt)
file(READ ${WORK}/reports.txt picked)
string(FIND "${picked}" "Total busy time" at_busy)
string(FIND "${picked}" "FTN Address" at_detail)
if(at_busy EQUAL -1 OR at_detail EQUAL -1 OR at_busy LESS at_detail)
  message(SEND_ERROR "--reports busy,detail: not the detail table, then the busy chart")
endif()
if(picked MATCHES "Summary time histogram|Line name|Sysop name")
  message(SEND_ERROR "--reports busy,detail made other reports too")
endif()
fails(2 "--reports: \"bogus\" is no report; the reports are detail, summary, summary-i," stats
      ${binkd} --year 2026 --reports detail,bogus --report r.txt)

# binkd's TCP/IP sessions have no line speed: no speed line unless asked,
# and then against --line-speed.
file(READ ${WORK}/stats.txt whole)
if(whole MATCHES "Averadge DCE Speed line")
  message(SEND_ERROR "stats drew a speed line for sessions without a line speed")
endif()
run(0 stats ${binkd} --year 2026 --reports summary --speed-line --line-speed 9600 --report speed.txt)
file(READ ${WORK}/speed.txt speed)
expect_match("${speed}" "Averadge DCE Speed line" "--speed-line")
expect_match("${speed}" " 0\\.00bps, 0\\.00% +0\\[ +\\] 9600\r?\n" "--line-speed 9600")
fails(2 "--line-speed: fast is not a whole number" stats ${binkd} --line-speed fast --report r.txt)

# Over several days each detail table goes day by day, under a caption
# naming the day; one day has no such caption.
foreach(day "Wednesday, 30 December 2026" "Thursday, 31 December 2026" "Friday, 1 January 2027")
  string(REGEX MATCHALL " ${day} " each "${whole}")
  list(LENGTH each n)
  if(NOT n EQUAL 3)
    message(SEND_ERROR "the day caption '${day}' stands ${n} times, want 3 (one a detail table)")
  endif()
endforeach()
string(FIND "${whole}" "Wednesday, 30 December" at_30)
string(FIND "${whole}" "Thursday, 31 December" at_31)
if(at_31 LESS at_30)
  message(SEND_ERROR "the days are not in time order")
endif()
run(0 stats ${binkd} --year 2026 --since 2026-12-31 --until 2026-12-31 --report one-day.txt)
file(READ ${WORK}/one-day.txt one_day)
if(one_day MATCHES "December 2026")
  message(SEND_ERROR "a report of one day has day captions")
endif()

# The day asked for begins before the first line of the logs given (today's
# log alone): standard error names the older log.
run(0 stats ${LOGS}/binkd.log --year 2026 --since 2026-12-31 --report older.txt)
expect_match("${err}" "--since 2026-12-31 \\(2026-12-31\\) begins before the first line of the logs read \\(31 Dec 2026 00:07:41 in [^)]*binkd.log\\): its sessions before then are in the log rotated before it, [^\n]*binkd.log.1.gz; give that one too\n"
             "the older log")
run(0 stats ${binkd} --year 2026 --since 2026-12-31 --report not-older.txt)
if(err MATCHES "begins before")
  message(SEND_ERROR "both logs given, still told to give an older one:\n${err}")
endif()

# A period without a session: the report file gets its tables, but no
# packet is posted and no page written, unless --post-empty.
file(MAKE_DIRECTORY ${WORK}/inbound-empty ${WORK}/page-empty)
run(0 stats ${binkd} --year 2026 --since 2027-01-05 --until 2027-01-05 --report empty.txt
    --pkt inbound-empty --area BINKD.STAT --from-address 2:5020/1 --html page-empty/p.html)
expect_match("${err}" "dodove: 0 sessions written, " "an empty period")
expect_match("${err}" "no session in the period \\(2027-01-05\\): no packet posted and no page written \\(--post-empty makes them all the same\\)\n"
             "nothing posted for an empty period")
file(GLOB made ${WORK}/inbound-empty/* ${WORK}/page-empty/*)
if(made)
  message(SEND_ERROR "an empty period made ${made}")
endif()
file(READ ${WORK}/empty.txt empty)
expect_match("${empty}" "Total Sessions       0" "the empty period's report")
run(0 stats ${binkd} --year 2026 --since 2027-01-05 --until 2027-01-05 --report empty.txt
    --pkt inbound-empty --area BINKD.STAT --from-address 2:5020/1 --html page-empty/p.html
    --post-empty)
file(GLOB made RELATIVE ${WORK} ${WORK}/inbound-empty/*.pkt ${WORK}/page-empty/p.html)
list(LENGTH made count)
if(NOT count EQUAL 2)
  message(SEND_ERROR "--post-empty made ${made}, want a packet and a page")
endif()

# Every output is checked before any log is read (the log here does not
# exist, and is never reached): one wording and exit 1 for each.
foreach(case "--report no/such/r.txt;--report no/such/r.txt: no folder no/such"
             "--html no/such/p.html;--html no/such/p.html: no folder no/such"
             "--pkt no/such --area BINKD.STAT --from-address 2:5020/1;--pkt: no folder no/such")
  list(GET case 0 output)
  list(GET case 1 want)
  separate_arguments(output)
  fails(1 "^dodove: ${want}\n$" stats ${LOGS}/missing.log --year 2026 ${output})
endforeach()
if(NOT EMULATOR)
  # /sys takes no new file, for root either.
  fails(1 "^dodove: --report /sys/r.txt: cannot write in /sys: Permission denied\n$" stats
        ${LOGS}/missing.log --report /sys/r.txt)
endif()
foreach(case "missing.log;No such file or directory" "a-folder;Is a directory")
  list(GET case 0 log)
  list(GET case 1 why)
  fails(1 "cannot read the log [^\n]*${log}: ${why}\n" stats ${log} --year 2026 --report r.txt)
endforeach()
fails(1 "cannot read the history missing.sts: No such file or directory\n" ingest --binlog
      missing.sts --out ingest-none)

# A .gz log cut short: the reports are made from what was read, and the run
# ends with exit 1.
find_program(HEAD head REQUIRED)
execute_process(COMMAND ${HEAD} -c 700 ${WORK}/${LOGS}/binkd.log.1.gz OUTPUT_FILE ${WORK}/cut.gz)
run(1 stats cut.gz ${LOGS}/binkd.log --year 2026 --report cut.txt)
expect_match("${err}" "cut.gz: the compressed data ends early or is damaged; read up to there\n"
             "a cut .gz log")
expect_match("${err}" "the reports hold what could be read: a compressed input ends early or is damaged"
             "exit 1 after a cut .gz log")
file(READ ${WORK}/cut.txt cut)
expect_match("${cut}" "Total Sessions" "the reports of a cut .gz log")
run(1 ingest cut.gz --year 2026 --out ingest-cut)
expect_match("${err}" "the data files hold what could be read" "ingest of a cut .gz log")

# help of a subcommand that is none exits 2, as the subcommand itself does.
fails(2 "statz is not a subcommand; dodove --help lists them" help statz)
fails(2 "statz is not a subcommand" statz)
# One of a kind is said in the singular.
run(0 ingest ${LOGS}/binkd-0.9.log --out ingest-singular --year 2011 --since 2011-01-01)
set(ENV{DODOVE_NOW} 2027-01-01)
run(0 ingest ${binkd} --out ingest-one --year 2026 --since today)
unset(ENV{DODOVE_NOW})
expect_match("${err}" "^dodove: 1 session written, 1 link, " "one session, one link")
run(0 ingest ${binkd} --out ingest-one-call --year 2026)
expect_match("${err}" ", 1 failed call, 1 line not understood, " "one failed call")

# --codepage 866 reads the texts that are not UTF-8 in CP866 unless
# --log-charset says otherwise.
run(0 stats ${charsets} --year 2026 --codepage 866 --report cp866_default.txt)
expect_same_file(cp866_default.txt ${GOLDEN}/expected/stats_codepage_866.txt)

# The texts a user types go into the packet in the report's code page.
if(NOT EMULATOR)  # Wine hands a program its arguments in its own code page
  file(MAKE_DIRECTORY ${WORK}/inbound-typed)
  run(0 post ${GOLDEN}/expected/detail_all.txt --pkt inbound-typed --area BINKD.STAT
      --from-address 2:5020/1 --codepage 866 --from-name "Jörg Müller" --subject "Статистика")
  packet_hex(inbound-typed bytes)
  string(HEX "J?rg M?ller" name)
  expect_match("${bytes}" "${name}00" "the name in code page 866")
  expect_match("${bytes}" "91e2a0e2a8e1e2a8aaa000" "the subject in code page 866")
endif()

# The README's first lines are the three a new user runs; its examples use
# Debian's log paths, and name another layout once.
file(READ ${WORK}/${CONTRIB}/../README.md readme)
string(FIND "${readme}" "\n```\n" top_end)
string(SUBSTRING "${readme}" 0 ${top_end} top)
foreach(step demo install test)
  expect_match("${top}" "\nbash scripts/${step}.sh " "the README's first commands")
  if(NOT EXISTS ${WORK}/${CONTRIB}/../scripts/${step}.sh)
    message(SEND_ERROR "the README names scripts/${step}.sh, which is not there")
  endif()
endforeach()
expect_match("${readme}" "build/demo/cli/dodove" "the README says where the demo's command is")
string(REGEX MATCHALL "/var/log/binkd\\.log|/var/log/binkd/binkd\\.log" other "${readme}")
list(LENGTH other count)
if(count GREATER 1)
  message(SEND_ERROR "the README uses other log paths than Debian's: ${other}")
endif()
string(REGEX MATCHALL "\ndodove stats /var/log/binkd/binkd[ .]" debian "${readme}")
list(LENGTH debian count)
if(count LESS 3)
  message(SEND_ERROR "the README's stats examples do not read Debian's /var/log/binkd/binkd")
endif()
