# The compiler cache, when ccache is installed (tools/setup.sh installs it): every preset compiles
# through cmake/ccache-launch.sh, which sets ccache up so that clones in other folders share its
# entries. RAKODA_CCACHE=OFF, or a launcher of one's own in CMAKE_CXX_COMPILER_LAUNCHER, turns
# this off; without ccache everything builds as before.
find_program(RAKODA_CCACHE ccache DOC "ccache, the compiler cache (OFF: compile without it)")
set(_rakoda_own_launcher OFF)
if(DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(_rakoda_launcher "${CMAKE_CXX_COMPILER_LAUNCHER}" NAME)
  if(NOT _rakoda_launcher MATCHES "^(ccache|ccache-launch.sh)$")
    set(_rakoda_own_launcher ON)
  endif()
endif()
if(RAKODA_CCACHE AND NOT _rakoda_own_launcher AND NOT MSVC)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/ccache-launch.sh)
  message(STATUS "Compiling through ccache (${RAKODA_CCACHE})")
elseif(NOT _rakoda_own_launcher)
  message(STATUS "Compiling without a compiler cache (no ccache found, or RAKODA_CCACHE off)")
endif()
