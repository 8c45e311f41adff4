# Runs one QtTest program under Wine (cmake -P). Nothing QtTest prints under
# Wine reaches a pipe, so its log goes to a file that is shown afterwards; the
# program's exit status counts the failed tests.
# Inputs: WINE_RUN, PROGRAM, LOG, and TEST_CLASS for a program of several test classes.
file(REMOVE "${LOG}")
string(REPLACE "/" "\\" windows_log "Z:${LOG}")
execute_process(COMMAND "${WINE_RUN}" "${PROGRAM}" ${TEST_CLASS} -o "${windows_log},txt" RESULT_VARIABLE status)
if(EXISTS "${LOG}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${LOG}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with status ${status}")
endif()
