# Unity builds: a target's sources compiled a batch at a time, each batch as one file, so the
# headers they share (ours, gtest, nlohmann::json, the protocol) are parsed and their templates
# instantiated once per batch instead of once per file.
#
# They pay in a clean build (CI has no cache) and cost in an incremental one: a change to one file
# recompiles its whole batch. A build through ccache (a developer's) goes without them unless told
# otherwise, as it goes without precompiled headers.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" OR VESK_FUZZ)
  set(vesk_unity_default OFF)
else()
  set(vesk_unity_default ON)
endif()
option(VESK_UNITY_BUILD "Compile targets' sources in batches (unity builds)" ${vesk_unity_default})
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND NOT VESK_UNITY_BUILD)
  message(STATUS "Compiling through ccache: no unity builds (-DVESK_UNITY_BUILD=ON to have them)")
endif()
# Files a batch: larger batches parse less, but a batch is one compile, so few large ones leave
# cores idle at the end of a build on a small machine.
set(VESK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources compiled together in one unity batch")

# vesk_unity_build(<target>)
#   Compiles the target's sources in batches when unity builds are on. A file that cannot join a
#   batch carries the source property SKIP_UNITY_BUILD_INCLUSION, with the reason beside it.
function(vesk_unity_build target)
  if(NOT VESK_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESK_UNITY_BATCH_SIZE})
endfunction()
