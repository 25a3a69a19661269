# Runs menuconvert-check on a copy of the sample menus, from its folder so that
# the names in the output are bare, and compares its standard output byte for
# byte with the golden file. The samples drop some content, so the exit
# status is 1.
#
# To accept a changed output after reading it: cmake -DUPDATE=ON with the
# same definitions.
set(arguments files.mnu main.mnu sysop.mnu)
if(MODE STREQUAL "dot")
  list(PREPEND arguments --dot)
endif()
# A copy of its own: the preview opens each file with no sharing, so two
# previews of the same files at once would keep each other out.
set(samples ${ACTUAL}.samples)
file(REMOVE_RECURSE ${samples})
file(MAKE_DIRECTORY ${samples})
foreach(sample files.mnu main.mnu sysop.mnu)
  file(COPY ${EXAMPLES}/${sample} DESTINATION ${samples})
endforeach()
execute_process(COMMAND ${CHECK} ${arguments}
  WORKING_DIRECTORY ${samples}
  OUTPUT_FILE ${ACTUAL}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(UPDATE)
  file(COPY_FILE ${ACTUAL} ${GOLDEN})
endif()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "menuconvert-check ended with ${status}, not 1\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN} ${ACTUAL}
  RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${GOLDEN} ${ACTUAL})
  message(FATAL_ERROR "output differs from ${GOLDEN}")
endif()
