# Writes the build information source (cmake -P, run at every build).
# Inputs: SOURCE_DIR, TEMPLATE, OUTPUT, APP_VERSION, BUILD_NUMBER, GIT_EXECUTABLE.
#
# The file is rewritten only when the version, build number, commit or line
# count differ from the ones it holds, so a build with nothing new compiles
# and links nothing; the build date is the moment these last changed.
cmake_minimum_required(VERSION 3.25)

# The commit of the source tree's own repository only: a tree unpacked inside
# some other work tree has no commit.
set(git_commit "")
if(GIT_EXECUTABLE)
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel --short HEAD
    OUTPUT_VARIABLE git_answer OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  string(REPLACE "\n" ";" git_answer "${git_answer}")
  list(LENGTH git_answer git_lines)
  if(git_status EQUAL 0 AND git_lines EQUAL 2)
    list(GET git_answer 0 git_top)
    file(REAL_PATH "${git_top}" git_top)
    file(REAL_PATH "${SOURCE_DIR}" source_top)
    if(git_top STREQUAL source_top)
      list(GET git_answer 1 git_commit)
    endif()
  endif()
endif()

file(GLOB_RECURSE sources
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp"
  "${SOURCE_DIR}/apps/*.h" "${SOURCE_DIR}/apps/*.cpp")
set(source_lines 0)
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  string(REGEX REPLACE "[^\n]" "" line_ends "${text}")
  string(LENGTH "${line_ends}" count)
  math(EXPR source_lines "${source_lines} + ${count}")
endforeach()
if(NOT sources)
  set(source_lines "")
endif()

set(app_version "${APP_VERSION}")
set(build_number "${BUILD_NUMBER}")
set(key "${app_version}|${build_number}|${git_commit}|${source_lines}")
if(EXISTS "${OUTPUT}")
  file(STRINGS "${OUTPUT}" old_key LIMIT_COUNT 1 REGEX "^// key: ")
  if(old_key STREQUAL "// key: ${key}")
    return()
  endif()
endif()

# Local time with its offset from UTC; CMake's timestamps have no %z, so the
# offset is the difference between the local and the UTC reading, taken again
# when a minute boundary fell between the two.
foreach(attempt RANGE 3)
  string(TIMESTAMP local_time "%Y-%m-%dT%H:%M:%S")
  string(TIMESTAMP local_fields "%j;%H;%M")
  string(TIMESTAMP utc_fields "%j;%H;%M" UTC)
  string(TIMESTAMP local_again "%Y-%m-%dT%H:%M:%S")
  if(local_time STREQUAL local_again)
    break()
  endif()
endforeach()
list(GET local_fields 0 local_day)
list(GET local_fields 1 local_hour)
list(GET local_fields 2 local_minute)
list(GET utc_fields 0 utc_day)
list(GET utc_fields 1 utc_hour)
list(GET utc_fields 2 utc_minute)
math(EXPR day_difference "${local_day} - ${utc_day}")
if(day_difference GREATER 1)      # local date still in the old year
  set(day_difference -1)
elseif(day_difference LESS -1)    # local date already in the new year
  set(day_difference 1)
endif()
math(EXPR offset "${day_difference} * 1440 + (${local_hour} - ${utc_hour}) * 60 + ${local_minute} - ${utc_minute}")
set(sign "+")
if(offset LESS 0)
  set(sign "-")
  math(EXPR offset "-(${offset})")
endif()
math(EXPR offset_hours "${offset} / 60")
math(EXPR offset_minutes "${offset} % 60")
foreach(part offset_hours offset_minutes)
  if(${part} LESS 10)
    set(${part} "0${${part}}")
  endif()
endforeach()
set(build_date "${local_time}${sign}${offset_hours}:${offset_minutes}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
