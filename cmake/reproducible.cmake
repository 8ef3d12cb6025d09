# rakoda.dll is the same bytes for the same commit, whatever folder it is built in and whenever
# (tools/check-reproducible.sh): no path of the checkout or build folder in what the compiler
# writes (__FILE__, debug information), no link time stamp in the PE header, and static
# libraries without owners or times. Linux builds keep their absolute paths, which debuggers use
# to find the sources.
if(NOT MSVC)
  foreach(language C CXX)
    set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  endforeach()
endif()
if(WIN32 AND NOT MSVC)
  # The last map that matches is used: the build folder's, where it lies in the checkout.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
