# Warnings and sanitizers shared by every target of the project.
add_library(tarnwick_compile_options INTERFACE)
target_compile_options(tarnwick_compile_options INTERFACE -Wall -Wextra -Wpedantic)
if(TARNWICK_WERROR)
  target_compile_options(tarnwick_compile_options INTERFACE -Werror)
  # GCC 12 reports bounds and overflow in libstdc++'s own string code where
  # there is none (inlined copies at -O2): still shown, never fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(tarnwick_compile_options INTERFACE -Wno-error=array-bounds -Wno-error=stringop-overflow
                                                              -Wno-error=restrict)
  endif()
endif()
if(WIN32)
  # Wide-character Windows API throughout; no min/max macros.
  target_compile_definitions(tarnwick_compile_options INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
endif()

if(TARNWICK_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(tarnwick_compile_options INTERFACE ${sanitize_flags})
  target_link_options(tarnwick_compile_options INTERFACE ${sanitize_flags})
endif()

if(TARNWICK_TSAN)
  if(TARNWICK_SANITIZE OR TARNWICK_FUZZ)
    message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer: pick one")
  endif()
  set(tsan_flags -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(tarnwick_compile_options INTERFACE ${tsan_flags})
  target_link_options(tarnwick_compile_options INTERFACE ${tsan_flags})
endif()

if(TARNWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARNWICK_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
  endif()
  # Coverage feedback in every library; the fuzz targets link libFuzzer's main.
  set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_compile_options(tarnwick_compile_options INTERFACE ${fuzz_flags})
  target_link_options(tarnwick_compile_options INTERFACE -fsanitize=address,undefined)
endif()

# tarnwick_module(<name> SOURCES ... [DEPENDS ...]): one engine module as a static library.
function(tarnwick_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE tarnwick_compile_options)
  tarnwick_unity_build(${name})
endfunction()

# tarnwick_unity_build(<target>): compiles the target's sources in batches
# when TARNWICK_UNITY is on. Names private to one source file (an anonymous
# namespace's) must then differ across the target's files.
function(tarnwick_unity_build target)
  if(TARNWICK_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()
