set(VESK_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
# Test code is built for build time, not speed: -O1 instead of -O2 (the code under test, in the
# component's library, stays -O2).
set(VESK_TEST_COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
include(${VESK_CMAKE_DIR}/precompiled_headers.cmake)
include(${VESK_CMAKE_DIR}/unity_build.cmake)

# vesk_component(<target> DEPS ... [PRIVATE_DEPS ...] [TEST_DEPS ...] [PCH <mode>] [TEST_PCH <mode>])
#   A component in the current folder: sources under src/ (any depth) make a static library with
#   its public headers in include/ (a header-only component is an INTERFACE library); tests/*_test.cpp
#   make one GoogleTest executable <target>-tests; CTest runs each of its suites in one process.
#   PCH and TEST_PCH say how the library and the tests get their precompiled headers
#   (vesk_precompile_headers: SHARED by default, OWN, QT or NONE).
function(vesk_component target)
  cmake_parse_arguments(A "" "PCH;TEST_PCH" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    vesk_precompile_headers(${target} MODE ${A_PCH})
    vesk_unity_build(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests AND VESK_BUILD_TESTS)
    add_executable(${target}-tests ${tests})
    target_include_directories(${target}-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target}-tests PRIVATE ${target} ${A_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_options(${target}-tests PRIVATE ${VESK_TEST_COMPILE_OPTIONS})
    vesk_precompile_headers(${target}-tests TEST MODE ${A_TEST_PCH})
    vesk_unity_build(${target}-tests)
    vesk_add_test_suites(${target}-tests)
  endif()
endfunction()

# vesk_bench(<name> SOURCES ... DEPS ...)
#   A Google Benchmark executable; run by hand, never by CTest.
function(vesk_bench name)
  if(NOT VESK_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark_main)
endfunction()

# vesk_add_test_suites(<test target>)
#   After each build of the test binary, lists its suites and registers one CTest test per suite.
function(vesk_add_test_suites target)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "TEST_TARGET=${target}"
      -D "CTEST_FILE=${ctest_file}" -D TEST_TIMEOUT=900 -P "${VESK_CMAKE_DIR}/gtest_suites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${ctest_file}]==])\n  include([==[${ctest_file}]==])\n"
    "else()\n  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# vesk_program(<name> SOURCES ... DEPS ...)
#   One of the system's programs. All of them land in build/bin/: the daemon trusts only the
#   programs that sit beside it.
function(vesk_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
endfunction()

# vesk_test_links_no_database(<target>)
#   A test that the program carries no SQLCipher code and links no X11, systemd, Secret Service,
#   AT-SPI or OpenSSL library: the programs that only speak the protocol must stay that light.
function(vesk_test_links_no_database target)
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${target}:LinksNoDatabaseOrDesktop
    COMMAND sh -c "! nm \"$1\" | grep -q 'sqlite3_\\|sqlcipher' && ! ldd \"$1\" | grep -q 'libX11\\|libsystemd\\|libsecret\\|libatspi\\|libcrypto'"
      probe $<TARGET_FILE:${target}>)
endfunction()

# vesk_fuzz_targets(<component> [SOURCES <files> DEPS <libraries>])
#   With VESK_FUZZ on, one libFuzzer executable per fuzz/*_fuzz.cpp of the current folder, linked
#   with the component; the component is instrumented too, so the fuzzer sees coverage inside it.
#   A target may include the component's private headers (src/), to reach a reader that is not
#   public. With SOURCES, the targets link only those files of the component (with DEPS) instead of
#   all of it: the readers inside a large program are fuzzed without building the whole program
#   with clang. scripts/fuzz.sh builds and runs every target.
function(vesk_fuzz_targets component)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VESK_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESK_FUZZ needs clang (libFuzzer)")
  endif()
  set(fuzzed ${component})
  if(A_SOURCES)
    set(fuzzed ${component}-fuzzed)
    add_library(${fuzzed} STATIC ${A_SOURCES})
    target_include_directories(${fuzzed} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${fuzzed} PUBLIC ${A_DEPS})
  endif()
  target_compile_options(${fuzzed} PRIVATE -fsanitize=fuzzer-no-link,address)
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${fuzzed})
  endforeach()
endfunction()
