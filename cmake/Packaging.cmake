# Installing and packaging the two programs, the operator's README and the
# sample legacy menus.
#
#   cmake --install BUILD --prefix DIR   puts them under DIR
#   cpack --config BUILD/CPackConfig.cmake
#                                        makes menuconvert-VERSION-Linux.tar.gz,
#                                        or menuconvert-VERSION-win64.zip from
#                                        the Windows cross build
#
# A Windows operator unpacks the .zip and finds both .exe files at its top,
# beside the README; on Linux the usual bin/ and share/doc/ layout applies.
if(WIN32)
  set(menuconvert_program_dir .)
  set(menuconvert_doc_dir .)
else()
  include(GNUInstallDirs)
  set(menuconvert_program_dir ${CMAKE_INSTALL_BINDIR})
  set(menuconvert_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS menuconvert RUNTIME DESTINATION ${menuconvert_program_dir})
if(TARGET menuconvert-check)
  install(TARGETS menuconvert-check RUNTIME DESTINATION ${menuconvert_program_dir})
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${menuconvert_doc_dir})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/examples/
  DESTINATION ${menuconvert_doc_dir}/examples
  FILES_MATCHING PATTERN "*.mnu")

set(CPACK_PACKAGE_NAME menuconvert)
set(CPACK_PACKAGE_VERSION 1.10)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Upgrades legacy menu files to the newer menu layout, in place")
set(CPACK_PACKAGE_VENDOR "menuconvert developers")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Packages are made from the build tree only, never from the sources.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
