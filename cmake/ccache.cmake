# The compiler cache, when ccache is installed (tools/setup.sh installs it): every preset compiles
# through it, and clones in other folders share its results. Paths below the checkout are made
# relative to the build folder before hashing (CCACHE_BASEDIR), and the build folder's own path
# is left out of the hash (CCACHE_NOHASHDIR), so the same source compiled anywhere hits the same
# entry. RAKODA_CCACHE=OFF, or a launcher of one's own in CMAKE_CXX_COMPILER_LAUNCHER, turns this
# off; without ccache everything builds as before.
find_program(RAKODA_CCACHE ccache DOC "ccache, the compiler cache (OFF: compile without it)")
set(_rakoda_own_launcher OFF)
if(DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  list(GET CMAKE_CXX_COMPILER_LAUNCHER 0 _rakoda_launcher)
  get_filename_component(_rakoda_launcher "${_rakoda_launcher}" NAME)
  if(NOT _rakoda_launcher STREQUAL "ccache")
    set(_rakoda_own_launcher ON)
  endif()
endif()
if(RAKODA_CCACHE AND NOT _rakoda_own_launcher)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${RAKODA_CCACHE})
  message(STATUS "Compiling through ${RAKODA_CCACHE}")
elseif(NOT _rakoda_own_launcher)
  message(STATUS "Compiling without a compiler cache (no ccache found, or RAKODA_CCACHE off)")
endif()
