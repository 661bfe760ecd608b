# Precompiled headers: the standard and third-party headers most files include, parsed once per
# kind of compile instead of once per file. Our own headers never go in: they change often, and a
# change to one would rebuild every file.
#
# GCC takes a precompiled header only in a compile with the options that built it: the same
# optimisation level (a different one can even crash the compiler instead of falling back), the
# same -fPIC or -fPIE, and the same macros its headers test (_REENTRANT from -pthread, _OPENMP from
# -fopenmp). So each kind has one donor target holding it, a target reuses a donor only when its
# options are the donor's, and a target whose options differ precompiles the same headers for
# itself (OWN). CMake compiles every user with -Winvalid-pch, so a header the compiler could not use
# shows as a warning.

# ccache hashes the whole precompiled header (about 100 MB) for every file it looks up, close to a
# second a file even on a hit: a build through ccache goes without them unless told otherwise.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND NOT DEFINED CMAKE_DISABLE_PRECOMPILE_HEADERS)
  message(STATUS "Compiling through ccache: no precompiled headers (-DCMAKE_DISABLE_PRECOMPILE_HEADERS=OFF to keep them)")
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

# The fuzz build instruments only the components it fuzzes, so their options differ from any donor's
# (and clang refuses a header built with other sanitizers): it goes without them.
if(VESK_FUZZ)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

# Included by most of the production sources (fmt by more than half of them, <filesystem> and
# <expected> by more than half through our headers).
set(VESK_PCH_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstdint> <expected> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <span> <sstream> <string> <string_view> <system_error> <tuple>
  <unordered_map> <unordered_set> <utility> <variant> <vector> <fmt/format.h>)
# Every test file includes gtest; gmock, which one file uses, would only make the header larger.
set(VESK_TEST_PCH_HEADERS ${VESK_PCH_HEADERS} <gtest/gtest.h>)
# The Qt classes most of the desktop application's files use.
set(VESK_QT_PCH_HEADERS
  <QApplication> <QBoxLayout> <QCheckBox> <QDateTime> <QEvent> <QGuiApplication> <QLabel>
  <QLineEdit> <QLocale> <QObject> <QPainter> <QPainterPath> <QPointer> <QPushButton> <QScreen>
  <QString> <QStringList> <QTimer> <QWidget>)

# The donors: object libraries of one empty source, compiled as their users are. The test
# executables are position-independent executables (-fPIE), not libraries (-fPIC).
add_library(vesk-pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_donor.cpp)
target_link_libraries(vesk-pch PRIVATE fmt::fmt)
target_precompile_headers(vesk-pch PRIVATE ${VESK_PCH_HEADERS})
if(VESK_BUILD_TESTS)
  add_library(vesk-test-pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_donor.cpp)
  set_target_properties(vesk-test-pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(vesk-test-pch PRIVATE fmt::fmt GTest::gtest)
  target_compile_options(vesk-test-pch PRIVATE -fPIE ${VESK_TEST_COMPILE_OPTIONS})
  target_precompile_headers(vesk-test-pch PRIVATE ${VESK_TEST_PCH_HEADERS})
endif()

# vesk_precompile_headers(<target> [TEST] [MODE SHARED|OWN|QT|NONE])
#   Gives the target the precompiled headers of its kind: a library's, or with TEST a test
#   executable's. SHARED (the default) reuses the donor's; OWN precompiles the same headers for the
#   target, whose options differ from the donor's; QT does so with the Qt classes added; NONE gives
#   none (a target of a few files with options of its own would spend more building its own).
function(vesk_precompile_headers target)
  cmake_parse_arguments(A "TEST" "MODE" "" ${ARGN})
  if(NOT A_MODE)
    set(A_MODE SHARED)
  endif()
  set(headers ${VESK_PCH_HEADERS})
  set(donor vesk-pch)
  if(A_TEST)
    set(headers ${VESK_TEST_PCH_HEADERS})
    set(donor vesk-test-pch)
  endif()
  if(A_MODE STREQUAL "NONE")
    return()
  elseif(A_MODE STREQUAL "SHARED")
    target_precompile_headers(${target} REUSE_FROM ${donor})
  elseif(A_MODE STREQUAL "OWN")
    target_precompile_headers(${target} PRIVATE ${headers})
  elseif(A_MODE STREQUAL "QT")
    target_precompile_headers(${target} PRIVATE ${headers} ${VESK_QT_PCH_HEADERS})
  else()
    message(FATAL_ERROR "vesk_precompile_headers: unknown MODE ${A_MODE}")
  endif()
endfunction()
