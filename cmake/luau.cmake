# Luau, the language the vorn host runs its scripts in, built from its pinned source archive.
# Gives the targets Luau.VM and Luau.Compiler (with Luau.Ast and Luau.Common) and, when
# RAKODA_SCRIPT_ANALYSIS is on, the analyzer Luau.Analyze.CLI. Only what a target of ours links
# or depends on is built.

set(RAKODA_LUAU_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/third_party/luau-0.735.tar.gz"
    CACHE FILEPATH "Luau 0.735's source archive, luau-0.735.tar.gz")
set(RAKODA_LUAU_SHA256 3f8dc195b3eefb37e4ca854b3884ed886dfbfc0dc8195174b60d939b9fdcfaeb)

if(NOT EXISTS "${RAKODA_LUAU_ARCHIVE}")
  message(FATAL_ERROR
    "Luau's source archive is missing: looked for ${RAKODA_LUAU_ARCHIVE}. Put the shared "
    "folder with third_party/luau-0.735.tar.gz beside this checkout, or point "
    "-DRAKODA_LUAU_ARCHIVE=FILE at a copy of the same archive (sha256 ${RAKODA_LUAU_SHA256}).")
endif()

include(FetchContent)
FetchContent_Declare(luau
  URL "${RAKODA_LUAU_ARCHIVE}"
  URL_HASH SHA256=${RAKODA_LUAU_SHA256}
  DOWNLOAD_EXTRACT_TIMESTAMP ON)

# In a function, so that the settings below stay Luau's.
function(rakoda_add_luau)
  FetchContent_GetProperties(luau)
  if(luau_POPULATED)
    return()
  endif()
  FetchContent_Populate(luau)
  set(LUAU_BUILD_TESTS OFF CACHE BOOL "Build Luau's own tests" FORCE)
  # Luau is written for C++17 and warns on its own terms.
  set(CMAKE_CXX_STANDARD 17)
  set(CMAKE_C_STANDARD 11)
  add_subdirectory(${luau_SOURCE_DIR} ${luau_BINARY_DIR} EXCLUDE_FROM_ALL SYSTEM)
endfunction()
rakoda_add_luau()
