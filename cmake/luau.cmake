# Luau, the language the vorn host runs its scripts in, built from its pinned source archive.
# Gives the targets Luau.VM and Luau.Compiler (with Luau.Ast, Luau.Bytecode and Luau.Common) and,
# when the tests check the menu script, Luau.Analysis (with Luau.Config) and the analyzer
# Luau.Analyze.CLI (luau-analyze).
#
# Luau is built once per machine for each archive, compiler and set of flags, and kept in a
# cache folder outside the checkout (RAKODA_LUAU_CACHE, by default ${XDG_CACHE_HOME:-~/.cache}/
# rakoda/luau) that every clone, worktree and preset reuses: a build whose entry is there imports
# the targets above from it; one whose entry is missing or not sound builds Luau as a part of
# itself, as any other part of the project, and then stores what it built as the entry (the
# step `luau_libraries`, this file run as a script). An entry is written in a temporary folder
# and renamed into place with a manifest of its files' hashes, under a lock, and checked against
# the manifest whenever a build uses it (the same step, where it imports): a build killed half
# way leaves no entry, and a damaged one is not used but built again. A cache folder that cannot
# be written or is full only keeps the entry from being stored, and the step says so.

# The files of an entry, below it: the libraries and the analyzer.
function(rakoda_luau_entry_files out)
  set(files "")
  foreach(library IN LISTS _rakoda_luau_libraries)
    list(APPEND files "lib/${CMAKE_STATIC_LIBRARY_PREFIX}${library}${CMAKE_STATIC_LIBRARY_SUFFIX}")
  endforeach()
  if(_rakoda_luau_analysis)
    list(APPEND files "bin/luau-analyze${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The manifest of the files in `folder`, empty when one is missing.
function(rakoda_luau_manifest folder out)
  rakoda_luau_entry_files(files)
  set(manifest "")
  foreach(file IN LISTS files)
    if(NOT EXISTS "${folder}/${file}")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    file(SHA256 "${folder}/${file}" sha256)
    string(APPEND manifest "${sha256}  ${file}\n")
  endforeach()
  set(${out} "${manifest}" PARENT_SCOPE)
endfunction()

# Empty when `entry` is whole and built from this build's description, else what is wrong.
function(rakoda_luau_entry_fault entry out)
  if(NOT EXISTS "${entry}/manifest.txt" OR NOT EXISTS "${entry}/key.txt")
    set(${out} "not stored yet" PARENT_SCOPE)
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

# The step at every build of one that imports from the cache: links the entry's files into
# <build>/luau/, where the imported targets point, once they are checked against the manifest.
# An entry damaged since configuring is not linked, and its manifest goes, so that the next
# build configures again and builds Luau anew.
function(rakoda_luau_check)
  rakoda_luau_entry_fault("${_rakoda_luau_entry}" fault)
  if(NOT fault STREQUAL "")
    file(REMOVE "${_rakoda_luau_entry}/manifest.txt")
    message(NOTICE "Luau: the cache entry ${_rakoda_luau_entry} is not sound (${fault}) and is "
                   "not used: build again, which builds Luau anew")
    message(FATAL_ERROR "Luau: a damaged cache entry is not linked")
  endif()
  rakoda_luau_entry_files(files)
  foreach(file IN LISTS files)
    set(link "${_rakoda_luau_links}/${file}")
    set(linked "")
    if(IS_SYMLINK "${link}")
      file(READ_SYMLINK "${link}" linked)
    endif()
    if(NOT linked STREQUAL "${_rakoda_luau_entry}/${file}")
      get_filename_component(folder "${link}" DIRECTORY)
      file(MAKE_DIRECTORY "${folder}")
      file(REMOVE "${link}")
      file(CREATE_LINK "${_rakoda_luau_entry}/${file}" "${link}" SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
endfunction()

# The step at every build of one that builds Luau itself: what it made becomes the cache's entry, unless a sound one is
# there already. A cache that cannot take it is said, and does not fail the build.
function(rakoda_luau_store)
  set(root "${_rakoda_luau_cache}")
  set(entry "${_rakoda_luau_entry}")
  get_filename_component(name "${entry}" NAME)
  rakoda_luau_entry_fault("${entry}" fault)
  if(fault STREQUAL "")
    message(NOTICE "Luau: built here; ${entry} is stored, by this or another build")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${root}"
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(NOT failed)
    file(LOCK "${root}/${name}.lock" GUARD FUNCTION TIMEOUT 0 RESULT_VARIABLE locked)
    if(NOT locked STREQUAL "0")
      message(NOTICE "Luau: waiting for another build that is storing ${entry}")
      file(LOCK "${root}/${name}.lock" GUARD FUNCTION TIMEOUT 600 RESULT_VARIABLE locked)
    endif()
  endif()
  if(failed OR NOT locked STREQUAL "0")
    message(NOTICE "Luau: built here; not stored in the cache, whose folder ${root} cannot be "
                   "written")
    return()
  endif()
  # Another build may have stored it while this one waited.
  rakoda_luau_entry_fault("${entry}" fault)
  if(fault STREQUAL "")
    message(NOTICE "Luau: built here; ${entry} is stored, by this or another build")
    return()
  endif()

  # Under the lock, leftovers of this entry are from builds that were stopped.
  file(GLOB leftovers LIST_DIRECTORIES true "${root}/.${name}.*")
  if(leftovers)
    file(REMOVE_RECURSE ${leftovers})
  endif()
  string(RANDOM LENGTH 8 suffix)
  set(work "${root}/.${name}.${suffix}")
  # Written in this build folder first: a full cache folder fails a copy, not this step.
  set(own "${_rakoda_luau_built}")
  rakoda_luau_manifest("${own}" manifest)
  file(WRITE "${own}/manifest.txt" "${manifest}")
  file(WRITE "${own}/key.txt" "${_rakoda_luau_description}")
  rakoda_luau_entry_files(files)
  set(error "")
  foreach(file IN LISTS files ITEMS key.txt manifest.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} -E copy "${own}/${file}" "${work}/${file}"
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
    if(failed)
      string(STRIP "${why}" error)
      break()
    endif()
  endforeach()
  if(error STREQUAL "")
    file(REMOVE_RECURSE "${entry}")
    file(RENAME "${work}" "${entry}" RESULT renamed)
    if(NOT renamed STREQUAL "0")
      set(error "${renamed}")
    endif()
  endif()
  if(NOT error STREQUAL "")
    file(REMOVE_RECURSE "${work}")
    message(NOTICE "Luau: built here; not stored in the cache folder ${root}: ${error}")
    return()
  endif()
  message(NOTICE "Luau: built here and stored as ${entry}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  # Run as a build step: the recipe that configuring wrote says which and with what.
  include("${RAKODA_LUAU_RECIPE}")
  cmake_language(CALL rakoda_luau_${RAKODA_LUAU_STEP})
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

# The analysis is needed only where the tests check the menu script with it.
set(_rakoda_luau_libraries Luau.Common Luau.Ast Luau.Bytecode Luau.Compiler Luau.VM)
if(RAKODA_SCRIPT_ANALYSIS AND RAKODA_TESTS AND NOT WIN32)
  set(_rakoda_luau_analysis ON)
  list(APPEND _rakoda_luau_libraries Luau.Config Luau.Analysis)
else()
  set(_rakoda_luau_analysis OFF)
endif()
# Luau is written for C++17; it follows the project's code model and visibility.
set(_rakoda_luau_cxx_flags "${CMAKE_CXX_FLAGS}")
if(WIN32)
  # Luau marks its API for ELF symbol visibility, which PE has no notion of.
  string(APPEND _rakoda_luau_cxx_flags " -Wno-attributes")
endif()

# What an entry is built from; a change to any of it is another entry.
file(REAL_PATH "${CMAKE_CXX_COMPILER}" _rakoda_compiler)
file(SHA256 "${_rakoda_compiler}" _rakoda_compiler_sha256)
set(_rakoda_toolchain_sha256 none)
if(CMAKE_TOOLCHAIN_FILE)
  file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" _rakoda_toolchain_sha256)
endif()
string(TOUPPER "${CMAKE_BUILD_TYPE}" _rakoda_config)
string(JOIN "\n" _rakoda_luau_description
  "archive ${RAKODA_LUAU_SHA256}"
  # Raised when Luau is built here in a way that the other lines do not tell.
  "recipe 1"
  "system ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR} toolchain ${_rakoda_toolchain_sha256}"
  "compiler ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${_rakoda_compiler} ${_rakoda_compiler_sha256}"
  "build type ${CMAKE_BUILD_TYPE}"
  "flags ${_rakoda_luau_cxx_flags}"
  "config flags ${CMAKE_CXX_FLAGS_${_rakoda_config}}"
  "link flags ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${_rakoda_config}}"
  "code ${CMAKE_POSITION_INDEPENDENT_CODE} ${CMAKE_CXX_VISIBILITY_PRESET} ${CMAKE_VISIBILITY_INLINES_HIDDEN}"
  "libraries ${_rakoda_luau_libraries}"
  "")
string(SHA256 _rakoda_luau_key "${_rakoda_luau_description}")
string(SUBSTRING "${_rakoda_luau_key}" 0 20 _rakoda_luau_key)
set(_rakoda_luau_cache "${RAKODA_LUAU_CACHE}")
set(_rakoda_luau_entry "${_rakoda_luau_cache}/0.735-${_rakoda_luau_key}")
set(_rakoda_luau_links "${CMAKE_BINARY_DIR}/luau")
set(_rakoda_luau_built "${CMAKE_BINARY_DIR}/luau/built")

# What the build steps run with.
set(_rakoda_luau_recipe "${_rakoda_luau_links}/recipe.cmake")
set(_rakoda_recipe_text "")
foreach(_rakoda_variable CMAKE_STATIC_LIBRARY_PREFIX CMAKE_STATIC_LIBRARY_SUFFIX
    CMAKE_EXECUTABLE_SUFFIX _rakoda_luau_libraries _rakoda_luau_analysis _rakoda_luau_description
    _rakoda_luau_cache _rakoda_luau_entry _rakoda_luau_links _rakoda_luau_built)
  string(APPEND _rakoda_recipe_text "set(${_rakoda_variable} [==[${${_rakoda_variable}}]==])\n")
endforeach()
file(CONFIGURE OUTPUT "${_rakoda_luau_recipe}" CONTENT "${_rakoda_recipe_text}" @ONLY)
set(_rakoda_luau_step ${CMAKE_COMMAND} -DRAKODA_LUAU_RECIPE=${_rakoda_luau_recipe})

set(_rakoda_luau_fault "the cache is off")
if(_rakoda_luau_cache)
  rakoda_luau_entry_fault("${_rakoda_luau_entry}" _rakoda_luau_fault)
endif()
if(_rakoda_luau_fault STREQUAL "")
  message(NOTICE "Luau: reused ${_rakoda_luau_entry}")
  rakoda_luau_entry_files(_rakoda_luau_files)
  list(TRANSFORM _rakoda_luau_files PREPEND "${_rakoda_luau_links}/")
  add_custom_target(luau_libraries ALL
    COMMAND ${_rakoda_luau_step} -DRAKODA_LUAU_STEP=check -P ${CMAKE_CURRENT_LIST_FILE}
    BYPRODUCTS ${_rakoda_luau_files}
    COMMENT "Checking Luau's libraries against the cache's manifest"
    VERBATIM)
  # A manifest removed, as the check removes a damaged entry's, configures again.
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${_rakoda_luau_entry}/manifest.txt")

  set(_rakoda_links_Common "")
  set(_rakoda_links_Ast Luau.Common)
  set(_rakoda_links_Bytecode Luau.Common)
  set(_rakoda_links_Compiler Luau.Ast Luau.Bytecode)
  set(_rakoda_links_VM Luau.Common)
  set(_rakoda_links_Config Luau.Ast $<LINK_ONLY:Luau.Compiler> $<LINK_ONLY:Luau.VM>)
  set(_rakoda_links_Analysis Luau.Ast Luau.Config $<LINK_ONLY:Luau.Compiler> $<LINK_ONLY:Luau.VM>)
  set(_rakoda_luau_source "${_rakoda_luau_links}/source")
  if(NOT EXISTS "${_rakoda_luau_source}/${RAKODA_LUAU_SHA256}")
    file(REMOVE_RECURSE "${_rakoda_luau_source}")
    file(ARCHIVE_EXTRACT INPUT "${RAKODA_LUAU_ARCHIVE}" DESTINATION "${_rakoda_luau_source}"
         PATTERNS "*/include/*")
    file(TOUCH "${_rakoda_luau_source}/${RAKODA_LUAU_SHA256}")
  endif()
  file(GLOB _rakoda_luau_top LIST_DIRECTORIES true "${_rakoda_luau_source}/luau-*")
  foreach(_rakoda_library IN LISTS _rakoda_luau_libraries)
    string(REPLACE "Luau." "" _rakoda_part "${_rakoda_library}")
    add_library(${_rakoda_library} STATIC IMPORTED GLOBAL)
    set_target_properties(${_rakoda_library} PROPERTIES
      IMPORTED_LOCATION "${_rakoda_luau_links}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}${_rakoda_library}${CMAKE_STATIC_LIBRARY_SUFFIX}"
      INTERFACE_INCLUDE_DIRECTORIES "${_rakoda_luau_top}/${_rakoda_part}/include"
      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_rakoda_luau_top}/${_rakoda_part}/include"
      INTERFACE_LINK_LIBRARIES "${_rakoda_links_${_rakoda_part}}")
  endforeach()
  if(_rakoda_luau_analysis)
    add_executable(Luau.Analyze.CLI IMPORTED GLOBAL)
    set_target_properties(Luau.Analyze.CLI PROPERTIES
      IMPORTED_LOCATION "${_rakoda_luau_links}/bin/luau-analyze${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  return()
endif()

# Built here, as a part of this build.
if(_rakoda_luau_cache)
  message(NOTICE "Luau: ${_rakoda_luau_entry} ${_rakoda_luau_fault}: building Luau here, "
                 "to be stored there for the other builds on this machine")
else()
  message(NOTICE "Luau: RAKODA_LUAU_CACHE is off: building Luau here")
endif()
include(FetchContent)
FetchContent_Declare(luau
  URL "${RAKODA_LUAU_ARCHIVE}"
  URL_HASH SHA256=${RAKODA_LUAU_SHA256}
  DOWNLOAD_EXTRACT_TIMESTAMP ON)
# In a function, so that the settings below stay Luau's.
function(rakoda_luau_in_tree)
  FetchContent_GetProperties(luau)
  if(luau_POPULATED)
    return()
  endif()
  FetchContent_Populate(luau)
  set(LUAU_BUILD_TESTS OFF CACHE BOOL "Build Luau's own tests" FORCE)
  set(CMAKE_CXX_STANDARD 17)
  set(CMAKE_C_STANDARD 11)
  set(CMAKE_CXX_FLAGS "${_rakoda_luau_cxx_flags}")
  add_subdirectory(${luau_SOURCE_DIR} ${luau_BINARY_DIR} EXCLUDE_FROM_ALL SYSTEM)
endfunction()
rakoda_luau_in_tree()
if(NOT _rakoda_luau_cache OR CMAKE_CONFIGURATION_TYPES)
  add_custom_target(luau_libraries)
  return()
endif()
# What the step stores, gathered into the entry's layout in this build folder.
set(_rakoda_luau_gather "")
foreach(_rakoda_library IN LISTS _rakoda_luau_libraries)
  list(APPEND _rakoda_luau_gather COMMAND ${CMAKE_COMMAND} -E copy_if_different
       $<TARGET_FILE:${_rakoda_library}> ${_rakoda_luau_built}/lib/$<TARGET_FILE_NAME:${_rakoda_library}>)
endforeach()
if(_rakoda_luau_analysis)
  list(APPEND _rakoda_luau_gather COMMAND ${CMAKE_COMMAND} -E copy_if_different
       $<TARGET_FILE:Luau.Analyze.CLI> ${_rakoda_luau_built}/bin/$<TARGET_FILE_NAME:Luau.Analyze.CLI>)
endif()
add_custom_target(luau_libraries ALL
  ${_rakoda_luau_gather}
  COMMAND ${_rakoda_luau_step} -DRAKODA_LUAU_STEP=store -P ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Storing Luau in the cache"
  VERBATIM)
add_dependencies(luau_libraries ${_rakoda_luau_libraries})
if(_rakoda_luau_analysis)
  add_dependencies(luau_libraries Luau.Analyze.CLI)
endif()
