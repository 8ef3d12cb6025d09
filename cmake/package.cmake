# The player's package, rakoda-<version>-win64.zip: exactly what goes into the host's plugins
# folder (rakoda.dll and the generated rakoda/ui/rakoda.luau) and a plain-text INSTALL.txt. Built with the
# DLL; tools/check-package.sh checks its layout. The zip holds nothing of the machine or the time
# it was built on (cmake/zip_package.py), so that the same commit gives the same package.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(RAKODA_RELEASE "${PROJECT_VERSION}-alpha.1")
set(RAKODA_PACKAGE "${CMAKE_BINARY_DIR}/rakoda-${RAKODA_RELEASE}-win64.zip")
set(RAKODA_STAGE "${CMAKE_BINARY_DIR}/package")

configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL.txt ${RAKODA_STAGE}-INSTALL.txt @ONLY)

add_custom_command(OUTPUT ${RAKODA_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RAKODA_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RAKODA_STAGE}/rakoda/ui
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:rakoda> ${RAKODA_STAGE}/rakoda.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${RAKODA_UI_TEMPLATE} ${RAKODA_STAGE}/rakoda/ui/rakoda.luau
  COMMAND ${CMAKE_COMMAND} -E copy ${RAKODA_STAGE}-INSTALL.txt ${RAKODA_STAGE}/INSTALL.txt
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/zip_package.py ${RAKODA_PACKAGE}
          ${RAKODA_STAGE} rakoda.dll rakoda/ui/rakoda.luau INSTALL.txt
  DEPENDS rakoda ${RAKODA_UI_TEMPLATE} ${RAKODA_STAGE}-INSTALL.txt
          ${PROJECT_SOURCE_DIR}/cmake/zip_package.py
  COMMENT "Packaging rakoda-${RAKODA_RELEASE}-win64.zip"
  VERBATIM)
add_custom_target(rakoda_package ALL DEPENDS ${RAKODA_PACKAGE})
