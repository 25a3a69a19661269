# The version, made into a header for the programs and the tests:
#   #include "version.h"   gives MENUCONVERT_VERSION ("1.10") and
#                          menuconvert::kVersion
# through the menuconvert_version library.
function(menuconvert_version_library version)
  set(MENUCONVERT_VERSION ${version})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.h.in
    ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
  add_library(menuconvert_version INTERFACE)
  target_include_directories(menuconvert_version INTERFACE
    ${CMAKE_BINARY_DIR}/generated)
endfunction()

# For the build trees of their own (fuzz/) that are not this project: the
# version as the top-level CMakeLists.txt gives it to project().
function(menuconvert_read_version source_root out)
  file(STRINGS ${source_root}/CMakeLists.txt line
    REGEX "^project\\(menuconvert VERSION [0-9.]+")
  string(REGEX MATCH "VERSION ([0-9.]+)" match "${line}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "No version in ${source_root}/CMakeLists.txt")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
