# Runs the Windows test programs under Wine: every program that ctest starts
# goes through the generated wrapper ${CMAKE_BINARY_DIR}/wine-run, which uses
# a Wine prefix private to this build directory, needs no display and keeps
# Wine quiet. The fixture "wine" keeps one wineserver alive for the whole
# test session, so each test program starts in a fraction of a second: tests
# added with add_test() join it with the property FIXTURES_REQUIRED wine.
find_program(TARNWICK_WINE NAMES wine wine64 REQUIRED
             DOC "Wine, to run the Windows tests (or configure with -DTARNWICK_TESTS=OFF)")
find_program(TARNWICK_WINESERVER NAMES wineserver REQUIRED)
find_program(TARNWICK_FLOCK NAMES flock REQUIRED)

set(TARNWICK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(TARNWICK_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${TARNWICK_WINE_RUN} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNWICK_WINE_RUN})
endif()

add_test(NAME wine_session_start COMMAND ${TARNWICK_WINE_RUN} --start-server)
add_test(NAME wine_session_stop COMMAND ${TARNWICK_WINE_RUN} --stop-server)
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)
