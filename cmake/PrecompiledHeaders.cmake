# Precompiled headers for the third-party headers that most compile time goes
# to: Qt's for the windowed interface and its tests, GoogleTest's for the
# engine's tests. Each set is compiled once, by a small target of its own, and
# reused by every target that takes it (their flags are the same). The
# project's own headers are never precompiled: every file still includes what
# it uses, and builds as well without them (-DTARNWICK_PCH=OFF).
option(TARNWICK_PCH "Precompile Qt's and GoogleTest's headers" ON)

set(tarnwick_qt_headers
  <QApplication> <QWidget> <QMainWindow> <QTabWidget> <QTreeWidget> <QTreeWidgetItem> <QHeaderView> <QLabel>
  <QPushButton> <QMenu> <QMessageBox> <QVBoxLayout> <QHBoxLayout> <QSplitter> <QPainter> <QTimer> <QString>
  <QStringList> <QVariant> <string> <vector> <memory> <functional>)

# tarnwick_pch_set(<name> LINKS ... HEADERS ...): a target that only compiles
# the headers, for others to reuse.
function(tarnwick_pch_set name)
  cmake_parse_arguments(ARG "" "" "LINKS;HEADERS" ${ARGN})
  if(NOT TARNWICK_PCH)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers of ${name}.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} tarnwick_compile_options)
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# tarnwick_use_pch(<target> <set>): compiles <target> with the precompiled
# headers of <set>; <target> must link what the set links.
function(tarnwick_use_pch target set)
  if(TARGET ${set})
    target_precompile_headers(${target} REUSE_FROM ${set})
  endif()
endfunction()

# The set with QtTest is made beside the tests (tests/gui): QtTest defines
# the folders of the target that uses it, and they must match.
if(TARNWICK_GUI)
  tarnwick_pch_set(tarnwick_pch_qt LINKS Qt6::Widgets HEADERS ${tarnwick_qt_headers})
endif()
