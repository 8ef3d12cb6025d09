# Luau, the language the vorn host runs its scripts in, built from its pinned source archive.
# Gives the targets Luau.VM and Luau.Compiler (with Luau.Ast, Luau.Bytecode and Luau.Common) and,
# when the tests check the menu script, Luau.Analysis (with Luau.Config) and the analyzer
# Luau.Analyze.CLI (luau-analyze).
#
# Luau's libraries are built once per machine for each archive, compiler and set of flags, into
# a cache folder outside the checkout (RAKODA_LUAU_CACHE, by default ${XDG_CACHE_HOME:-~/.cache}/
# rakoda/luau) that every clone, worktree and preset reuses. The build step `luau_libraries`
# (this file run as a script, see the end) takes them from there or builds the entry, while the
# rest of the project compiles against the headers unpacked in the build folder, and links them
# into <build>/luau/, where the imported targets point. An entry is built in a temporary folder
# and renamed into place with a manifest of its files' hashes, which is checked at every build:
# a build killed half way leaves no entry, and a damaged one is built again. Where the cache
# cannot be used (a read-only or full folder, RAKODA_LUAU_CACHE=OFF), the same step builds
# Luau into the build folder and says so. Multi-configuration generators (Visual Studio) build
# Luau as a part of the project.

# The settings Luau is built with; Luau is written for C++17, and follows the including
# project's code model and visibility.
macro(rakoda_luau_settings)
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
endmacro()

# Luau built as a part of this project, in this build folder.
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
  file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" recipe_sha256)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(toolchain_sha256 none)
  if(CMAKE_TOOLCHAIN_FILE)
    file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" toolchain_sha256)
  endif()
  string(JOIN "\n" description
    "archive ${RAKODA_LUAU_SHA256}"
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

# The file names of an entry, below it: the libraries and the analyzer.
function(rakoda_luau_entry_files out)
  set(files "")
  foreach(library IN LISTS _rakoda_luau_libraries)
    list(APPEND files "lib/${CMAKE_STATIC_LIBRARY_PREFIX}${library}${CMAKE_STATIC_LIBRARY_SUFFIX}")
  endforeach()
  if(_rakoda_luau_analyze)
    list(APPEND files "bin/luau-analyze${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

function(rakoda_luau_manifest entry out)
  rakoda_luau_entry_files(files)
  set(manifest "")
  foreach(file IN LISTS files)
    if(NOT EXISTS "${entry}/${file}")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    file(SHA256 "${entry}/${file}" sha256)
    string(APPEND manifest "${sha256}  ${file}\n")
  endforeach()
  set(${out} "${manifest}" PARENT_SCOPE)
endfunction()

# Empty when the entry is whole and built from this description, else what is wrong with it.
function(rakoda_luau_entry_fault entry out)
  if(NOT EXISTS "${entry}/manifest.txt" OR NOT EXISTS "${entry}/key.txt")
    set(${out} "no manifest" PARENT_SCOPE)
    return()
  endif()
  file(READ "${entry}/key.txt" built_from)
  file(READ "${entry}/manifest.txt" expected)
  rakoda_luau_manifest("${entry}" actual)
  if(NOT built_from STREQUAL _rakoda_luau_description)
    set(${out} "built from other sources, compiler or flags" PARENT_SCOPE)
  elseif(actual STREQUAL "" OR NOT actual STREQUAL expected)
    set(${out} "its files differ from its manifest" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Builds an entry into the folder `work`, log to `log`; sets `out` to an error, empty on success.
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
  foreach(variable CMAKE_MAKE_PROGRAM CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_TOOLCHAIN_FILE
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
  rakoda_luau_entry_files(files)
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    get_filename_component(folder "${file}" DIRECTORY)
    file(COPY "${build}/${name}" DESTINATION "${work}/${folder}")
  endforeach()
  file(REMOVE_RECURSE "${source}" "${build}")
  rakoda_luau_manifest("${work}" manifest)
  file(WRITE "${work}/key.txt" "${_rakoda_luau_description}")
  file(WRITE "${work}/manifest.txt" "${manifest}")
  set(${out} "" PARENT_SCOPE)
endfunction()

# Ends rakoda_luau_fill_entry with the entry when it is sound, else leaves `fault` saying why
# not. A macro, so that its return() leaves the function.
macro(rakoda_luau_reuse_if_sound)
  rakoda_luau_entry_fault("${entry}" fault)
  if(fault STREQUAL "")
    message(NOTICE "Luau: reused ${entry}")
    set(${out_error} "" PARENT_SCOPE)
    return()
  endif()
endmacro()

# Makes `entry`, below the folder `root`, sound: reuses it, or builds it there under a lock.
# Sets `out_error` to why it could not, else to empty.
function(rakoda_luau_fill_entry root entry out_error)
  rakoda_luau_reuse_if_sound()
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${root}"
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(NOT failed)
    get_filename_component(name "${entry}" NAME)
    file(LOCK "${root}/${name}.lock" GUARD FUNCTION TIMEOUT 0 RESULT_VARIABLE locked)
    if(NOT locked STREQUAL "0")
      message(NOTICE "Luau: waiting for another build that is filling ${entry}")
      file(LOCK "${root}/${name}.lock" GUARD FUNCTION TIMEOUT 3600 RESULT_VARIABLE locked)
    endif()
  endif()
  if(failed OR NOT locked STREQUAL "0")
    set(${out_error} "the folder ${root} cannot be written" PARENT_SCOPE)
    return()
  endif()
  # Another build may have filled it while this one waited.
  rakoda_luau_reuse_if_sound()
  if(EXISTS "${entry}")
    message(NOTICE "Luau: the entry ${entry} is not sound (${fault}): building it again")
  endif()

  # Under the lock, leftovers of this entry's builds are from builds that were stopped.
  file(GLOB leftovers LIST_DIRECTORIES true "${root}/.${name}.*")
  if(leftovers)
    file(REMOVE_RECURSE ${leftovers})
  endif()
  string(RANDOM LENGTH 8 suffix)
  set(work "${root}/.${name}.${suffix}")
  message(NOTICE "Luau: building 0.735 for this compiler and flags into ${entry} "
                 "(log: ${_rakoda_luau_log})")
  string(TIMESTAMP start "%s")
  rakoda_luau_build("${work}" "${_rakoda_luau_log}" error)
  if(error STREQUAL "")
    file(REMOVE_RECURSE "${entry}")
    file(RENAME "${work}" "${entry}" RESULT renamed)
    if(NOT renamed STREQUAL "0")
      set(error "moving it into place failed: ${renamed}")
    endif()
  endif()
  if(NOT error STREQUAL "")
    file(REMOVE_RECURSE "${work}")
    set(${out_error} "${error} in ${root} (see ${_rakoda_luau_log})" PARENT_SCOPE)
    return()
  endif()
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
  message(NOTICE "Luau: built ${entry} in ${seconds} s")
  set(${out_error} "" PARENT_SCOPE)
endfunction()

# The build step: the cache's entry, or the build folder's own where the cache cannot serve,
# linked into <build>/luau/ for the imported targets.
function(rakoda_luau_fill)
  set(error "RAKODA_LUAU_CACHE is off")
  if(_rakoda_luau_cache)
    set(entry "${_rakoda_luau_cache}/${_rakoda_luau_key}")
    rakoda_luau_fill_entry("${_rakoda_luau_cache}" "${entry}" error)
  endif()
  if(NOT error STREQUAL "")
    message(NOTICE "Luau: ${error}: building it in this build folder instead")
    set(entry "${_rakoda_luau_links}/own")
    rakoda_luau_fill_entry("${_rakoda_luau_links}" "${entry}" error)
    if(NOT error STREQUAL "")
      message(FATAL_ERROR "Luau: ${error}")
    endif()
  endif()
  rakoda_luau_entry_files(files)
  foreach(file IN LISTS files)
    get_filename_component(folder "${_rakoda_luau_links}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    set(linked "")
    if(IS_SYMLINK "${_rakoda_luau_links}/${file}")
      file(READ_SYMLINK "${_rakoda_luau_links}/${file}" linked)
    endif()
    if(NOT linked STREQUAL "${entry}/${file}")
      file(REMOVE "${_rakoda_luau_links}/${file}")
      file(CREATE_LINK "${entry}/${file}" "${_rakoda_luau_links}/${file}" SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  # Run as the build step: the recipe that configuring wrote says what to build.
  include("${RAKODA_LUAU_RECIPE}")
  rakoda_luau_fill()
  return()
endif()

set(RAKODA_LUAU_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/third_party/luau-0.735.tar.gz"
    CACHE FILEPATH "Luau 0.735's source archive, luau-0.735.tar.gz")
set(RAKODA_LUAU_SHA256 3f8dc195b3eefb37e4ca854b3884ed886dfbfc0dc8195174b60d939b9fdcfaeb)
if(TARGET Luau.VM)
  return()
endif()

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
rakoda_luau_settings()

get_property(_rakoda_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(_rakoda_multi_config)
  rakoda_luau_in_tree()
  return()
endif()

# The headers, unpacked here so that the project compiles while the libraries are built.
set(_rakoda_luau_links "${CMAKE_BINARY_DIR}/luau")
set(_rakoda_luau_source "${_rakoda_luau_links}/source")
if(NOT EXISTS "${_rakoda_luau_source}/${RAKODA_LUAU_SHA256}")
  file(REMOVE_RECURSE "${_rakoda_luau_source}")
  file(MAKE_DIRECTORY "${_rakoda_luau_source}")
  file(ARCHIVE_EXTRACT INPUT "${RAKODA_LUAU_ARCHIVE}" DESTINATION "${_rakoda_luau_source}"
       PATTERNS "*/include/*")
  file(TOUCH "${_rakoda_luau_source}/${RAKODA_LUAU_SHA256}")
endif()
file(GLOB _rakoda_luau_top LIST_DIRECTORIES true "${_rakoda_luau_source}/luau-*")

rakoda_luau_key(_rakoda_luau_key _rakoda_luau_description)
set(_rakoda_luau_cache "${RAKODA_LUAU_CACHE}")
set(_rakoda_luau_log "${_rakoda_luau_links}/build.log")
set(_rakoda_luau_recipe "${_rakoda_luau_links}/recipe.cmake")
set(_rakoda_recipe_text "")
string(TOUPPER "${CMAKE_BUILD_TYPE}" _rakoda_config)
foreach(_rakoda_variable RAKODA_LUAU_ARCHIVE CMAKE_GENERATOR CMAKE_MAKE_PROGRAM CMAKE_BUILD_TYPE
    CMAKE_CXX_COMPILER CMAKE_TOOLCHAIN_FILE CMAKE_CXX_FLAGS_${_rakoda_config} CMAKE_EXE_LINKER_FLAGS
    CMAKE_STATIC_LIBRARY_PREFIX CMAKE_STATIC_LIBRARY_SUFFIX CMAKE_EXECUTABLE_SUFFIX
    _rakoda_luau_analyze _rakoda_luau_settings _rakoda_luau_cxx_flags _rakoda_luau_libraries
    _rakoda_luau_key _rakoda_luau_description _rakoda_luau_cache _rakoda_luau_links
    _rakoda_luau_log)
  string(APPEND _rakoda_recipe_text "set(${_rakoda_variable} [==[${${_rakoda_variable}}]==])\n")
endforeach()
file(CONFIGURE OUTPUT "${_rakoda_luau_recipe}" CONTENT "${_rakoda_recipe_text}" @ONLY)

rakoda_luau_entry_files(_rakoda_luau_files)
list(TRANSFORM _rakoda_luau_files PREPEND "${_rakoda_luau_links}/"
     OUTPUT_VARIABLE _rakoda_luau_linked)
# Run at every build: it checks the entry against its manifest, and touches nothing when sound.
add_custom_target(luau_libraries ALL
  COMMAND ${CMAKE_COMMAND} -DRAKODA_LUAU_RECIPE=${_rakoda_luau_recipe}
          -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS ${_rakoda_luau_linked}
  COMMENT "Luau's libraries from the cache"
  VERBATIM)

set(_rakoda_links_Common "")
set(_rakoda_links_Ast Luau.Common)
set(_rakoda_links_Bytecode Luau.Common)
set(_rakoda_links_Compiler Luau.Ast Luau.Bytecode)
set(_rakoda_links_VM Luau.Common)
set(_rakoda_links_Config Luau.Ast $<LINK_ONLY:Luau.Compiler> $<LINK_ONLY:Luau.VM>)
set(_rakoda_links_Analysis Luau.Ast Luau.Config $<LINK_ONLY:Luau.Compiler> $<LINK_ONLY:Luau.VM>)
foreach(_rakoda_library IN LISTS _rakoda_luau_libraries)
  string(REPLACE "Luau." "" _rakoda_part "${_rakoda_library}")
  add_library(${_rakoda_library} STATIC IMPORTED GLOBAL)
  set_target_properties(${_rakoda_library} PROPERTIES
    IMPORTED_LOCATION "${_rakoda_luau_links}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}${_rakoda_library}${CMAKE_STATIC_LIBRARY_SUFFIX}"
    INTERFACE_INCLUDE_DIRECTORIES "${_rakoda_luau_top}/${_rakoda_part}/include"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_rakoda_luau_top}/${_rakoda_part}/include"
    INTERFACE_LINK_LIBRARIES "${_rakoda_links_${_rakoda_part}}")
endforeach()
if(_rakoda_luau_analyze)
  add_executable(Luau.Analyze.CLI IMPORTED GLOBAL)
  set_target_properties(Luau.Analyze.CLI PROPERTIES
    IMPORTED_LOCATION "${_rakoda_luau_links}/bin/luau-analyze${CMAKE_EXECUTABLE_SUFFIX}")
endif()
