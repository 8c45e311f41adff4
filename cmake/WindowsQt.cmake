# Qt for the Windows build. Debian packages no Qt for Windows, so the
# project keeps a static Qt 6.4.2 for mingw-w64 beside the repository
# (../shared/qt6-mingw/). When that archive is there it is unpacked into the
# build directory once and found like any other Qt; a Qt in CMAKE_PREFIX_PATH
# is searched first. Without either, the windowed program is left out.
set(TARNWICK_WINDOWS_QT_ARCHIVE
    "${PROJECT_SOURCE_DIR}/../shared/qt6-mingw/qt6.4.2-mingw-w64-x86_64-static.tar.xz"
    CACHE FILEPATH "Static Qt for Windows to unpack into the build directory")

if(NOT CMAKE_CROSSCOMPILING)
  # A build on Windows itself uses the Qt in CMAKE_PREFIX_PATH.
elseif(EXISTS "${TARNWICK_WINDOWS_QT_ARCHIVE}")
  get_filename_component(archive_name "${TARNWICK_WINDOWS_QT_ARCHIVE}" NAME)
  string(REGEX REPLACE "\\.tar\\.xz$" "" qt_root_name "${archive_name}")
  set(TARNWICK_WINDOWS_QT_ROOT "${CMAKE_BINARY_DIR}/${qt_root_name}")
  if(NOT EXISTS "${TARNWICK_WINDOWS_QT_ROOT}/lib/cmake/Qt6/Qt6Config.cmake")
    message(STATUS "Unpacking ${archive_name} into the build directory")
    file(ARCHIVE_EXTRACT INPUT "${TARNWICK_WINDOWS_QT_ARCHIVE}" DESTINATION "${CMAKE_BINARY_DIR}")
  endif()
  list(APPEND CMAKE_PREFIX_PATH "${TARNWICK_WINDOWS_QT_ROOT}")
  list(APPEND CMAKE_FIND_ROOT_PATH "${TARNWICK_WINDOWS_QT_ROOT}")
  # moc and rcc come from Debian's Qt of the same version.
  if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
  endif()
else()
  message(STATUS "No static Qt for Windows at ${TARNWICK_WINDOWS_QT_ARCHIVE}: "
                 "tarnwick.exe is built only with a Qt for Windows in CMAKE_PREFIX_PATH")
endif()

# tarnwick_import_qt_plugins(<target> <plugin>...): a static Qt links only the
# plugins named here besides its defaults (those it lacks are skipped); a
# shared Qt loads its plugins at run time.
function(tarnwick_import_qt_plugins target)
  get_target_property(qt_core_type Qt6::Core TYPE)
  if(NOT qt_core_type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set(plugins "")
  foreach(plugin IN LISTS ARGN)
    if(TARGET ${plugin})
      list(APPEND plugins ${plugin})
    endif()
  endforeach()
  qt_import_plugins(${target} INCLUDE ${plugins})
endfunction()
