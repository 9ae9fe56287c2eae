# groff must read the manual page without a single warning.
#   -DGROFF=<groff> -DPAGE=<dodove.1>
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE} RESULT_VARIABLE rc ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE}: exit ${rc}\n${warnings}")
endif()
