# GoogleTest suites run through ctest. Natively GoogleTest comes from the
# system; in a cross build for Windows it is built here from Debian's sources
# with the cross compiler, and the tests run under Wine (cmake/Wine.cmake).
include(GoogleTest)

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")
  if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${googletest_source} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Defines GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main.
  add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(Wine)
  # How the test programs name a file of the build machine: Wine shows its
  # root as drive Z:.
  set(TARNWICK_TEST_HOST_PREFIX "Z:")
  # A cold Wine prefix is created by the first discovery run.
  set(tarnwick_discovery_timeout 180)
else()
  find_package(GTest REQUIRED)
  set(TARNWICK_TEST_HOST_PREFIX "")
  set(tarnwick_discovery_timeout 60)
endif()

tarnwick_pch_set(tarnwick_pch_gtest LINKS GTest::gtest HEADERS <gtest/gtest.h> <string> <vector> <filesystem>)

# tarnwick_test(<name> SOURCES ... DEPENDS ...): one GoogleTest executable, its cases registered with ctest.
function(tarnwick_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main tarnwick_compile_options)
  tarnwick_use_pch(${name} tarnwick_pch_gtest)
  tarnwick_unity_build(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(properties LABELS engine)
  if(TARNWICK_WINE_RUN)
    list(APPEND properties FIXTURES_REQUIRED wine)
  endif()
  # Listed when ctest starts, and again only after the program is rebuilt: a
  # build runs no test program, which under Wine costs seconds for each one.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${tarnwick_discovery_timeout}
                       PROPERTIES ${properties})
endfunction()
