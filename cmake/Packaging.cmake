# Installing and packaging the programs (the converter, its preview and its
# recovery), the operator's documents and the sample legacy menus.
#
#   cmake --install BUILD --prefix DIR   puts them under DIR
#   cpack --config BUILD/CPackConfig.cmake
#       makes, in BUILD/packages/:
#         menuconvert-VERSION-Linux.tar.gz and menuconvert-VERSION-Linux-debug.tar.gz
#         menuconvert_VERSION_amd64.deb
#         menuconvert-VERSION-win64.zip and menuconvert-VERSION-win64-debug.zip,
#           where the mingw-w64 cross compiler is present: the build then also
#           builds the Windows programs, in BUILD/windows
#
# The packages carry stripped programs; their debug information is in
# NAME.debug files of the debug archives, which the programs name by
# .gnu_debuglink and match by build ID.
#
# Components: "programs" (the programs, the manual pages, the README and the
# sample menus), "notices" (LICENSE and CHANGELOG, for the archives),
# "debian" (the copyright file and changelog Debian wants instead) and
# "debug" (the debug files). The last two go only into packages: a plain
# "cmake --install" installs what the tar.gz holds.
include(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)

set(menuconvert_maintainer "The menuconvert authors <menuconvert@users.noreply.invalid>")

if(WIN32)
  # A Windows operator unpacks the .zip and finds every .exe file at its
  # top, beside the README.
  set(menuconvert_program_dir .)
  set(menuconvert_doc_dir .)
else()
  include(GNUInstallDirs)
  set(menuconvert_program_dir ${CMAKE_INSTALL_BINDIR})
  set(menuconvert_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

# Stripped copies of the programs and their debug files, in BUILD/release.
# The programs of the build tree itself keep their debug information.
set(menuconvert_release_dir ${CMAKE_BINARY_DIR}/release)
file(MAKE_DIRECTORY ${menuconvert_release_dir})
set(menuconvert_release_files)
foreach(program menuconvert menuconvert-check menuconvert-recover)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(stripped ${menuconvert_release_dir}/${program}${CMAKE_EXECUTABLE_SUFFIX})
  set(debug_file ${menuconvert_release_dir}/${program}.debug)
  add_custom_command(OUTPUT ${stripped} ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${program}> ${program}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --remove-section=.comment
      --add-gnu-debuglink=${program}.debug
      $<TARGET_FILE:${program}> ${program}${CMAKE_EXECUTABLE_SUFFIX}
    WORKING_DIRECTORY ${menuconvert_release_dir}
    DEPENDS ${program}
    COMMENT "Stripping ${program}, its debug information into ${program}.debug"
    VERBATIM)
  install(PROGRAMS ${stripped} DESTINATION ${menuconvert_program_dir}
    COMPONENT programs)
  install(FILES ${debug_file} DESTINATION ${menuconvert_program_dir}
    COMPONENT debug EXCLUDE_FROM_ALL)
  list(APPEND menuconvert_release_files ${stripped} ${debug_file})
endforeach()
add_custom_target(release_programs ALL DEPENDS ${menuconvert_release_files})

install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/examples/
  DESTINATION ${menuconvert_doc_dir}/examples
  COMPONENT programs
  FILES_MATCHING PATTERN "*.mnu")

set(menuconvert_generated_docs ${CMAKE_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${menuconvert_generated_docs})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/README.md
  ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
  ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
  ${CMAKE_CURRENT_SOURCE_DIR}/man/menuconvert.1
  ${CMAKE_CURRENT_SOURCE_DIR}/man/menuconvert-check.1
  ${CMAKE_CURRENT_SOURCE_DIR}/man/menuconvert-recover.1)

if(WIN32)
  # Older Windows editors show a text with bare LF line ends as one line.
  foreach(document README.md LICENSE CHANGELOG.md)
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${document} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    get_filename_component(stem ${document} NAME_WE)
    file(WRITE ${menuconvert_generated_docs}/${stem}.txt "${text}")
    if(document STREQUAL "README.md")
      set(component programs)
    else()
      set(component notices)
    endif()
    install(FILES ${menuconvert_generated_docs}/${stem}.txt
      DESTINATION ${menuconvert_doc_dir} COMPONENT ${component})
  endforeach()
else()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md
    DESTINATION ${menuconvert_doc_dir} COMPONENT programs)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${menuconvert_doc_dir} COMPONENT notices)

  # Manual pages and Debian's changelog gzipped as Debian wants them: at the
  # highest level, and without a time stamp, so that the same sources give
  # the same package.
  find_program(MENUCONVERT_GZIP gzip)
  menuconvert_debian_copyright(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
    ${menuconvert_generated_docs}/copyright)
  menuconvert_debian_changelog(${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
    menuconvert "${menuconvert_maintainer}" ${menuconvert_generated_docs}/changelog)
  install(FILES ${menuconvert_generated_docs}/copyright
    DESTINATION ${menuconvert_doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME menuconvert COMPONENT debian EXCLUDE_FROM_ALL)
  set(gzipped ${CMAKE_CURRENT_SOURCE_DIR}/man/menuconvert.1
    ${CMAKE_CURRENT_SOURCE_DIR}/man/menuconvert-check.1
    ${menuconvert_generated_docs}/changelog)
  # A page only beside its program.
  if(TARGET menuconvert-recover)
    list(APPEND gzipped ${CMAKE_CURRENT_SOURCE_DIR}/man/menuconvert-recover.1)
  endif()
  foreach(source ${gzipped})
    get_filename_component(name ${source} NAME)
    if(MENUCONVERT_GZIP)
      execute_process(COMMAND ${MENUCONVERT_GZIP} -9 -n -c ${source}
        OUTPUT_FILE ${menuconvert_generated_docs}/${name}.gz
        COMMAND_ERROR_IS_FATAL ANY)
      set(installed ${menuconvert_generated_docs}/${name}.gz)
    else()
      set(installed ${source})
    endif()
    if(name STREQUAL "changelog")
      install(FILES ${installed} DESTINATION ${menuconvert_doc_dir}
        COMPONENT debian EXCLUDE_FROM_ALL)
    else()
      install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT programs)
    endif()
  endforeach()
endif()

# The Windows programs, cross-built beside the Linux ones so that one cpack
# run makes every package.
find_program(MENUCONVERT_MINGW_CXX_FOR_PACKAGES
  NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(NOT CMAKE_CROSSCOMPILING AND NOT menuconvert_sanitized AND MENUCONVERT_MINGW_CXX_FOR_PACKAGES)
  set(menuconvert_windows_default ON)
else()
  set(menuconvert_windows_default OFF)
endif()
option(MENUCONVERT_WINDOWS_PACKAGE
  "Also build the Windows programs, for the .zip package" ${menuconvert_windows_default})
set(menuconvert_windows_build "")
if(MENUCONVERT_WINDOWS_PACKAGE)
  include(ExternalProject)
  set(menuconvert_windows_build ${CMAKE_BINARY_DIR}/windows)
  ExternalProject_Add(windows_programs
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${menuconvert_windows_build}
    CMAKE_ARGS
      --toolchain ${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DBUILD_TESTING=OFF
      -DMENUCONVERT_WERROR=${MENUCONVERT_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    # Its output goes to logs in windows_programs-prefix/, shown only when a
    # step fails, so that its progress lines do not mix into this build's.
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON)
endif()

set(CPACK_PACKAGE_NAME menuconvert)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts legacy bulletin-board menu files to the newer layout, in place")
set(CPACK_PACKAGE_VENDOR "The menuconvert authors")
set(CPACK_PACKAGE_CONTACT "${menuconvert_maintainer}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Packages are made from the build tree only, never from the sources.
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  if(menuconvert_windows_build)
    list(APPEND CPACK_GENERATOR ZIP)
  endif()
endif()

# Each archive in two: the programs with their documents, and the debug
# files; the .deb is one package without the debug files.
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_PROGRAMS_GROUP release)
set(CPACK_COMPONENT_NOTICES_GROUP release)
set(CPACK_COMPONENT_DEBIAN_GROUP release)
set(CPACK_COMPONENT_DEBUG_GROUP debug)

set(CPACK_DEBIAN_PACKAGE_NAME menuconvert)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${menuconvert_maintainer}")
# Static programs: they depend on no other package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The long description, below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "menuconvert upgrades the menu files of a bulletin-board installation from
the legacy menu layout to the newer one. It converts every legacy menu file
(*.mnu) of the directory in which its own executable lies, so it is copied
into the menu directory and run there once; the installed copy converts
nothing.
.
menuconvert-check previews, without writing anything, what the conversion
will make of legacy menu files and what it will leave behind.
.
menuconvert-recover finishes a run of the converter that was stopped part
way, or puts every menu back as it was before that run, using a backup of
the menu directory where only the backup can tell.")

configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackPerGenerator.cmake.in
  ${CMAKE_BINARY_DIR}/CPackPerGenerator.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackPerGenerator.cmake)
include(CPack)
