cmake_minimum_required(VERSION 3.25)
# Runs the build information generator on a small made-up source tree (cmake -P).
# Inputs: GENERATOR, TEMPLATE, WORK (a scratch directory), GIT_EXECUTABLE.
set(source "${WORK}/tree")
set(output "${WORK}/BuildInfo.cpp")
set(failures "")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${source}/src/a/A.cpp" "one\ntwo\nthree\n")
file(WRITE "${source}/src/a/A.h" "one\n\n")
file(WRITE "${source}/apps/p/main.cpp" "one\ntwo")
file(WRITE "${source}/src/notes.txt" "not\ncounted\n")

function(generate time_zone)
  set(ENV{TZ} "${time_zone}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${source} -DTEMPLATE=${TEMPLATE} -DOUTPUT=${output}
            -DAPP_VERSION=1.0 -DBUILD_NUMBER=334 -DGIT_EXECUTABLE=${GIT_EXECUTABLE} -P ${GENERATOR}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the generator failed")
  endif()
endfunction()

# The text between the quotes of `std::string_view <name> = "...";`.
function(value name out)
  file(STRINGS "${output}" line REGEX "^std::string_view ${name} = ")
  string(REGEX REPLACE "^std::string_view ${name} = \"([^\"]*)\".*$" "\\1" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# Not a git work tree: no commit; lines of the .h and .cpp files under src and apps.
generate("UTC0")
foreach(name_and_expected "AppVersion;1.0" "Build;334" "GitCommit;" "Lines;6")
  list(GET name_and_expected 0 name)
  list(LENGTH name_and_expected parts)
  set(expected "")
  if(parts EQUAL 2)
    list(GET name_and_expected 1 expected)
  endif()
  value(${name} actual)
  if(NOT actual STREQUAL expected)
    list(APPEND failures "${name} is '${actual}', not '${expected}'")
  endif()
endforeach()

# The local time with its offset from UTC, in either direction, half hours included.
set(time_pattern "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]")
foreach(zone_and_offset "UTC0;+00:00" "IST-5:30;+05:30" "NST+3:30;-03:30" "XYZ+10;-10:00")
  list(GET zone_and_offset 0 zone)
  list(GET zone_and_offset 1 offset)
  file(REMOVE "${output}")
  generate("${zone}")
  value(BuildDate date)
  string(REGEX MATCH "${time_pattern}" stamp "${date}")
  if(NOT stamp OR NOT date STREQUAL "${stamp}${offset}")
    list(APPEND failures "BuildDate with TZ=${zone} is '${date}', not a time ending ${offset}")
  endif()
endforeach()

# Nothing new: the file stays as it is, so nothing is compiled again.
file(READ "${output}" contents_before)
file(TIMESTAMP "${output}" time_before "%s")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
generate("UTC0")
file(READ "${output}" contents_after)
file(TIMESTAMP "${output}" time_after "%s")
if(NOT contents_before STREQUAL contents_after OR NOT time_before STREQUAL time_after)
  list(APPEND failures "an unchanged tree rewrote the file")
endif()

# A changed line count is new build information.
file(APPEND "${source}/src/a/A.h" "three\n")
generate("UTC0")
value(Lines lines)
if(NOT lines STREQUAL "7")
  list(APPEND failures "Lines after one more line is '${lines}'")
endif()

# A git work tree gives its short commit.
if(GIT_EXECUTABLE)
  set(git "${GIT_EXECUTABLE}" -C "${source}" -c user.name=test -c user.email=test@example.org -c commit.gpgsign=false)
  execute_process(COMMAND ${git} init -q)
  execute_process(COMMAND ${git} add -A)
  execute_process(COMMAND ${git} commit -q -m one)
  execute_process(COMMAND ${git} rev-parse --short HEAD OUTPUT_VARIABLE expected OUTPUT_STRIP_TRAILING_WHITESPACE)
  generate("UTC0")
  value(GitCommit commit)
  if(expected STREQUAL "" OR NOT commit STREQUAL expected)
    list(APPEND failures "GitCommit is '${commit}', not '${expected}'")
  endif()
endif()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
