# The Windows resources of the programs: one version block for both, which
# agrees with the build information the About page shows.
set(TARNWICK_WINDOWS_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.${TARNWICK_BUILD_NUMBER})
# The same version names the packages tools/package.sh makes.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version.txt CONTENT "${TARNWICK_WINDOWS_VERSION}\n")

# tarnwick_windows_resources(<target> <description> [ICON <file.ico>]): the
# version block of <target>.exe, and the icon Explorer shows, if any.
function(tarnwick_windows_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ICON" "")
  set(version_dots ${TARNWICK_WINDOWS_VERSION})
  string(REPLACE "." "," version_commas "${TARNWICK_WINDOWS_VERSION}")
  set(file_description "${description}")
  set(internal_name ${target})
  set(icon_resource "")
  if(arg_ICON)
    set(icon_resource "1 ICON \"${arg_ICON}\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
