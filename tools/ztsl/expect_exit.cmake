# Runs `ztsl check XML` and insists on one exit code and on output matching
# a pattern, so that a crash, a missing file or a different failure cannot
# pass for the one expected.
# cmake -DTOOL=... -DXML=... -DCODE=... -DPATTERN=... [-DEMULATOR=...] -P expect_exit.cmake
execute_process(COMMAND ${EMULATOR} ${TOOL} check ${XML} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "${CODE}")
  message(FATAL_ERROR "ztsl check ${XML} exited with '${code}', expected ${CODE}:\n${out}${err}")
endif()
if(NOT out MATCHES "${PATTERN}")
  message(FATAL_ERROR "ztsl check ${XML} printed no match for '${PATTERN}':\n${out}${err}")
endif()
