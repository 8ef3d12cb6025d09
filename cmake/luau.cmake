# Luau, the language the vorn host runs its scripts in, built from its pinned source archive.
# Gives the targets Luau.VM and Luau.Compiler (with Luau.Ast, Luau.Bytecode and Luau.Common) and,
# when the tests check the menu script, Luau.Analysis (with Luau.Config) and the analyzer
# Luau.Analyze.CLI (luau-analyze).
#
# Luau is built once per machine for each archive, compiler and set of flags, into a cache
# folder outside the checkout (RAKODA_LUAU_CACHE, by default ${XDG_CACHE_HOME:-~/.cache}/rakoda/
# luau) that every clone, worktree and preset reuses, and the targets above are imported from
# there. An entry is built in a temporary folder and renamed into place with a manifest of its
# files' hashes, which is checked on every reuse: a build killed half way leaves no entry, and
# a damaged one is built again. Where the cache cannot be used (a read-only or full folder,
# RAKODA_LUAU_CACHE=OFF), Luau is built in the build folder as any other part of the project.

set(RAKODA_LUAU_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/third_party/luau-0.735.tar.gz"
    CACHE FILEPATH "Luau 0.735's source archive, luau-0.735.tar.gz")
set(RAKODA_LUAU_SHA256 3f8dc195b3eefb37e4ca854b3884ed886dfbfc0dc8195174b60d939b9fdcfaeb)

if(NOT EXISTS "${RAKODA_LUAU_ARCHIVE}")
  message(FATAL_ERROR
    "Luau's source archive is missing: looked for ${RAKODA_LUAU_ARCHIVE}. Put the shared "
    "folder with third_party/luau-0.735.tar.gz beside this checkout, or point "
    "-DRAKODA_LUAU_ARCHIVE=FILE at a copy of the same archive (sha256 ${RAKODA_LUAU_SHA256}).")
endif()
file(SHA256 "${RAKODA_LUAU_ARCHIVE}" _rakoda_luau_archive_sha256)
if(NOT _rakoda_luau_archive_sha256 STREQUAL RAKODA_LUAU_SHA256)
  message(FATAL_ERROR "${RAKODA_LUAU_ARCHIVE} is not Luau 0.735's archive: its sha256 is "
                      "${_rakoda_luau_archive_sha256}, expected ${RAKODA_LUAU_SHA256}.")
endif()

if(DEFINED ENV{RAKODA_LUAU_CACHE})
  set(_rakoda_luau_cache_default "$ENV{RAKODA_LUAU_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_rakoda_luau_cache_default "$ENV{XDG_CACHE_HOME}/rakoda/luau")
else()
  set(_rakoda_luau_cache_default "$ENV{HOME}/.cache/rakoda/luau")
endif()
set(RAKODA_LUAU_CACHE "${_rakoda_luau_cache_default}" CACHE PATH
    "Folder of Luau builds shared by every checkout on this machine (OFF: build Luau here)")

# The analyzer is needed only where the tests check the menu script with it.
if(RAKODA_SCRIPT_ANALYSIS AND RAKODA_TESTS AND NOT WIN32)
  set(_rakoda_luau_analyze ON)
else()
  set(_rakoda_luau_analyze OFF)
endif()

# The settings Luau is built with, wherever it is built.
# Luau is written for C++17; it follows the including project's code model and visibility.
set(_rakoda_luau_settings CMAKE_CXX_STANDARD=17 CMAKE_CXX_EXTENSIONS=OFF CMAKE_C_STANDARD=11
    LUAU_BUILD_TESTS=OFF LUAU_BUILD_CLI=${_rakoda_luau_analyze})
foreach(_rakoda_setting CMAKE_POSITION_INDEPENDENT_CODE CMAKE_CXX_VISIBILITY_PRESET
                        CMAKE_VISIBILITY_INLINES_HIDDEN)
  if(DEFINED ${_rakoda_setting})
    list(APPEND _rakoda_luau_settings "${_rakoda_setting}=${${_rakoda_setting}}")
  endif()
endforeach()
set(_rakoda_luau_cxx_flags "${CMAKE_CXX_FLAGS}")
if(WIN32)
  # Luau marks its API for ELF symbol visibility, which PE has no notion of.
  string(APPEND _rakoda_luau_cxx_flags " -Wno-attributes")
endif()
set(_rakoda_luau_libraries Luau.Common Luau.Ast Luau.Bytecode Luau.Compiler Luau.VM)
if(_rakoda_luau_analyze)
  list(APPEND _rakoda_luau_libraries Luau.Config Luau.Analysis)
endif()
set(_rakoda_luau_recipe "${CMAKE_CURRENT_LIST_FILE}")

# Luau built here, in this build folder.
function(rakoda_luau_in_tree)
  include(FetchContent)
  FetchContent_Declare(luau
    URL "${RAKODA_LUAU_ARCHIVE}"
    URL_HASH SHA256=${RAKODA_LUAU_SHA256}
    DOWNLOAD_EXTRACT_TIMESTAMP ON)
  FetchContent_GetProperties(luau)
  if(luau_POPULATED)
    return()
  endif()
  FetchContent_Populate(luau)
  # Luau's options ignore plain variables; its CLI targets are built only when depended on.
  foreach(setting IN LISTS _rakoda_luau_settings)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${setting}")
    if(NOT CMAKE_MATCH_1 MATCHES "^LUAU_")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(LUAU_BUILD_TESTS OFF CACHE BOOL "Build Luau's own tests" FORCE)
  set(CMAKE_CXX_FLAGS "${_rakoda_luau_cxx_flags}")
  add_subdirectory(${luau_SOURCE_DIR} ${luau_BINARY_DIR} EXCLUDE_FROM_ALL SYSTEM)
endfunction()

# What an entry is built from; a change to any of it is another entry.
function(rakoda_luau_key out_key out_description)
  file(REAL_PATH "${CMAKE_CXX_COMPILER}" compiler)
  file(SHA256 "${compiler}" compiler_sha256)
  file(SHA256 "${_rakoda_luau_recipe}" recipe_sha256)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(toolchain_sha256 none)
  if(CMAKE_TOOLCHAIN_FILE)
    file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" toolchain_sha256)
  endif()
  string(JOIN "\n" description
    "archive ${_rakoda_luau_archive_sha256}"
    "recipe ${recipe_sha256}"
    "system ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR} toolchain ${toolchain_sha256}"
    "compiler ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${compiler} ${compiler_sha256}"
    "build type ${CMAKE_BUILD_TYPE}"
    "flags ${_rakoda_luau_cxx_flags}"
    "config flags ${CMAKE_CXX_FLAGS_${config}}"
    "link flags ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${config}}"
    "settings ${_rakoda_luau_settings}")
  string(SHA256 key "${description}")
  string(SUBSTRING "${key}" 0 20 key)
  set(${out_key} "0.735-${key}" PARENT_SCOPE)
  set(${out_description} "${description}\n" PARENT_SCOPE)
endfunction()

# The files of an entry that its manifest lists, relative to the entry.
function(rakoda_luau_entry_files entry out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${entry}" "${entry}/lib/*"
       "${entry}/bin/*" "${entry}/include/*")
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

function(rakoda_luau_manifest entry out)
  rakoda_luau_entry_files("${entry}" files)
  set(manifest "")
  foreach(file IN LISTS files)
    file(SHA256 "${entry}/${file}" sha256)
    string(APPEND manifest "${sha256}  ${file}\n")
  endforeach()
  set(${out} "${manifest}" PARENT_SCOPE)
endfunction()

# Empty when the entry is whole and built from the same description, else what is wrong with it.
function(rakoda_luau_entry_fault entry description out)
  if(NOT EXISTS "${entry}/manifest.txt" OR NOT EXISTS "${entry}/key.txt")
    set(${out} "no manifest" PARENT_SCOPE)
    return()
  endif()
  file(READ "${entry}/key.txt" built_from)
  if(NOT built_from STREQUAL description)
    set(${out} "built from other sources, compiler or flags" PARENT_SCOPE)
    return()
  endif()
  file(READ "${entry}/manifest.txt" expected)
  rakoda_luau_manifest("${entry}" actual)
  if(expected STREQUAL "")
    set(${out} "an empty manifest" PARENT_SCOPE)
  elseif(NOT actual STREQUAL expected)
    set(${out} "its files differ from its manifest" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Builds an entry into the folder `work`; sets `out` to an error, empty on success.
function(rakoda_luau_build work log out)
  set(source "${work}/source")
  set(build "${work}/build")
  file(MAKE_DIRECTORY "${source}" "${build}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${RAKODA_LUAU_ARCHIVE}"
                  WORKING_DIRECTORY "${source}" RESULT_VARIABLE failed
                  OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  if(failed)
    set(${out} "unpacking the archive failed" PARENT_SCOPE)
    return()
  endif()
  file(GLOB top LIST_DIRECTORIES true "${source}/*")
  set(definitions "")
  foreach(setting IN LISTS _rakoda_luau_settings)
    list(APPEND definitions "-D${setting}")
  endforeach()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  foreach(variable CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_TOOLCHAIN_FILE
                   CMAKE_CXX_FLAGS_${config} CMAKE_EXE_LINKER_FLAGS)
    if(DEFINED ${variable} AND NOT "${${variable}}" STREQUAL "")
      list(APPEND definitions "-D${variable}=${${variable}}")
    endif()
  endforeach()
  list(APPEND definitions "-DCMAKE_CXX_FLAGS=${_rakoda_luau_cxx_flags}")
  set(targets ${_rakoda_luau_libraries})
  if(_rakoda_luau_analyze)
    list(APPEND targets Luau.Analyze.CLI)
  endif()
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -G "${CMAKE_GENERATOR}" -S "${top}" -B "${build}" ${definitions}
    RESULT_VARIABLE failed OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" --parallel ${cores}
                            --target ${targets}
                    RESULT_VARIABLE failed OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  endif()
  if(failed)
    set(${out} "building it failed" PARENT_SCOPE)
    return()
  endif()
  foreach(library IN LISTS _rakoda_luau_libraries)
    string(REPLACE "Luau." "" part "${library}")
    set(file "${CMAKE_STATIC_LIBRARY_PREFIX}${library}${CMAKE_STATIC_LIBRARY_SUFFIX}")
    file(COPY "${build}/${file}" DESTINATION "${work}/lib")
    file(COPY "${top}/${part}/include/" DESTINATION "${work}/include/${part}")
  endforeach()
  if(_rakoda_luau_analyze)
    file(COPY "${build}/luau-analyze${CMAKE_EXECUTABLE_SUFFIX}" DESTINATION "${work}/bin")
  endif()
  file(REMOVE_RECURSE "${source}" "${build}")
  set(${out} "" PARENT_SCOPE)
endfunction()

# The cache's entry for this build, built first if it is missing or damaged. Sets `out_entry`
# to the entry, or to empty with `out_reason` saying why the cache cannot serve this build.
function(rakoda_luau_cached_entry out_entry out_reason)
  set(${out_entry} "" PARENT_SCOPE)
  rakoda_luau_key(key description)
  set(root "${RAKODA_LUAU_CACHE}")
  set(entry "${root}/${key}")
  rakoda_luau_entry_fault("${entry}" "${description}" fault)
  if(fault STREQUAL "")
    message(NOTICE "Luau: reused ${entry}")
    set(${out_entry} "${entry}" PARENT_SCOPE)
    return()
  endif()

  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${root}"
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(NOT failed)
    file(LOCK "${root}/${key}.lock" GUARD FUNCTION TIMEOUT 0 RESULT_VARIABLE locked)
    if(NOT locked STREQUAL "0")
      message(NOTICE "Luau: waiting for another build that is filling ${entry}")
      file(LOCK "${root}/${key}.lock" GUARD FUNCTION TIMEOUT 3600 RESULT_VARIABLE locked)
    endif()
  endif()
  if(failed OR NOT locked STREQUAL "0")
    set(${out_reason} "the cache folder ${root} cannot be written" PARENT_SCOPE)
    return()
  endif()
  # Another build may have filled it while this one waited.
  rakoda_luau_entry_fault("${entry}" "${description}" fault)
  if(fault STREQUAL "")
    message(NOTICE "Luau: reused ${entry}")
    set(${out_entry} "${entry}" PARENT_SCOPE)
    return()
  endif()
  if(EXISTS "${entry}")
    message(NOTICE "Luau: the cache entry ${entry} is not sound (${fault}): building it again")
  endif()

  # Under the lock, leftovers of this key's builds are from builds that were stopped.
  file(GLOB leftovers LIST_DIRECTORIES true "${root}/.${key}.*")
  if(leftovers)
    file(REMOVE_RECURSE ${leftovers})
  endif()
  string(RANDOM LENGTH 8 suffix)
  set(work "${root}/.${key}.${suffix}")
  set(log "${CMAKE_BINARY_DIR}/luau-cache-build.log")
  message(NOTICE "Luau: building 0.735 once for this compiler and flags into ${entry} "
                 "(some minutes; log: ${log})")
  string(TIMESTAMP start "%s")
  rakoda_luau_build("${work}" "${log}" error)
  if(error STREQUAL "")
    rakoda_luau_manifest("${work}" manifest)
    file(WRITE "${work}/key.txt" "${description}")
    file(WRITE "${work}/manifest.txt" "${manifest}")
    file(REMOVE_RECURSE "${entry}")
    file(RENAME "${work}" "${entry}" RESULT renamed)
    if(NOT renamed STREQUAL "0")
      set(error "moving it into place failed: ${renamed}")
    endif()
  endif()
  if(NOT error STREQUAL "")
    file(REMOVE_RECURSE "${work}")
    set(${out_reason} "${error} in ${root} (see ${log})" PARENT_SCOPE)
    return()
  endif()
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
  message(NOTICE "Luau: built ${entry} in ${seconds} s")
  set(${out_entry} "${entry}" PARENT_SCOPE)
endfunction()

# The targets the project uses, imported from a cache entry, linked as Luau's own are.
function(rakoda_luau_import entry)
  set(links_Common "")
  set(links_Ast Luau.Common)
  set(links_Bytecode Luau.Common)
  set(links_Compiler Luau.Ast Luau.Bytecode)
  set(links_VM Luau.Common)
  set(links_Config Luau.Ast $<LINK_ONLY:Luau.Compiler> $<LINK_ONLY:Luau.VM>)
  set(links_Analysis Luau.Ast Luau.Config $<LINK_ONLY:Luau.Compiler> $<LINK_ONLY:Luau.VM>)
  foreach(library IN LISTS _rakoda_luau_libraries)
    string(REPLACE "Luau." "" part "${library}")
    add_library(${library} STATIC IMPORTED GLOBAL)
    set_target_properties(${library} PROPERTIES
      IMPORTED_LOCATION
        "${entry}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}${library}${CMAKE_STATIC_LIBRARY_SUFFIX}"
      INTERFACE_INCLUDE_DIRECTORIES "${entry}/include/${part}"
      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${entry}/include/${part}"
      INTERFACE_LINK_LIBRARIES "${links_${part}}")
  endforeach()
  if(_rakoda_luau_analyze)
    add_executable(Luau.Analyze.CLI IMPORTED GLOBAL)
    set_target_properties(Luau.Analyze.CLI PROPERTIES
      IMPORTED_LOCATION "${entry}/bin/luau-analyze${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  # A manifest changed or removed, by a damaged entry's rebuild or by hand, configures again.
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${entry}/manifest.txt")
endfunction()

if(NOT TARGET Luau.VM)
  set(_rakoda_luau_entry "")
  if(RAKODA_LUAU_CACHE)
    rakoda_luau_cached_entry(_rakoda_luau_entry _rakoda_luau_reason)
  else()
    set(_rakoda_luau_reason "RAKODA_LUAU_CACHE is off")
  endif()
  if(_rakoda_luau_entry)
    rakoda_luau_import("${_rakoda_luau_entry}")
  else()
    message(NOTICE "Luau: ${_rakoda_luau_reason}: building Luau in this build folder instead")
    rakoda_luau_in_tree()
  endif()
endif()
