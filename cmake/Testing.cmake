# GoogleTest from the system (Debian's googletest); tests run through ctest.
find_package(GTest REQUIRED)
include(GoogleTest)

# tarnwick_test(<name> SOURCES ... DEPENDS ...): one GoogleTest executable, its cases registered with ctest.
function(tarnwick_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main tarnwick_compile_options)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS engine)
endfunction()
