# luau-compact, the build-machine program that writes the shipped menu template
# (tools/luau-compact). Sets RAKODA_LUAU_COMPACT to its path and RAKODA_LUAU_COMPACT_TARGET to
# what builds it. A cross build cannot run what it compiles, so there the same folder is
# configured and built on its own with the machine's compiler, from the same Luau archive.
include(${CMAKE_CURRENT_LIST_DIR}/luau.cmake)
if(NOT CMAKE_CROSSCOMPILING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/luau-compact ${CMAKE_BINARY_DIR}/luau-compact)
  set(RAKODA_LUAU_COMPACT $<TARGET_FILE:luau-compact>)
  set(RAKODA_LUAU_COMPACT_TARGET luau-compact)
  return()
endif()

include(ExternalProject)
set(native_dir ${CMAKE_BINARY_DIR}/luau-compact-native)
set(RAKODA_LUAU_COMPACT ${native_dir}/luau-compact)
set(RAKODA_LUAU_COMPACT_TARGET luau_compact_native)
ExternalProject_Add(luau_compact_native
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/luau-compact
  BINARY_DIR ${native_dir}
  PREFIX ${native_dir}/ep
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
             -DRAKODA_LUAU_ARCHIVE=${RAKODA_LUAU_ARCHIVE}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  INSTALL_COMMAND ""
  # Its own build decides whether anything changed.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${RAKODA_LUAU_COMPACT})
