# The operator's walk-through on a copy of the sample menus: a fresh menu
# directory, the preview of that directory, the converter copied in, run
# there and removed again, and what the run left behind. The converter copy
# goes at the end, so that nobody converts the converted menus a second
# time with it.
#
#   cmake -DCONVERTER=... -DCHECK=... -DEXAMPLES=... -DDEMO_DIR=... -DSOURCE_DIR=... -P RunDemo.cmake
#
# The commands are shown as they are typed in the menu directory, and the
# menu directory relative to the source tree, so that the output reads the
# same on every machine.
file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR})
file(GLOB samples RELATIVE ${EXAMPLES} ${EXAMPLES}/*.mnu)
list(SORT samples)
foreach(sample ${samples})
  file(COPY ${EXAMPLES}/${sample} DESTINATION ${DEMO_DIR})
endforeach()
list(JOIN samples " " shown)
file(RELATIVE_PATH shown_dir ${SOURCE_DIR} ${DEMO_DIR})
if(shown_dir MATCHES "^\\.\\./")
  set(shown_dir ${DEMO_DIR})
endif()
file(RELATIVE_PATH shown_check ${DEMO_DIR} ${CHECK})
file(RELATIVE_PATH shown_converter ${DEMO_DIR} ${CONVERTER})
message(STATUS "Menu directory ${shown_dir}, holding a copy of the sample menus: ${shown}")

message(STATUS "Previewing the menu directory from inside it: ${shown_check} .")
execute_process(COMMAND ${CHECK} .
  WORKING_DIRECTORY ${DEMO_DIR}
  RESULT_VARIABLE check_status)
# What the preview's own exit status means; the converter's is the one the
# preview's "run:" line predicts.
if(check_status STREQUAL "0")
  set(meaning "every file converts, nothing is dropped, nothing in the directory needs a look")
elseif(check_status STREQUAL "1")
  set(meaning "every file converts, but something is dropped or found, see the warnings")
elseif(check_status STREQUAL "2")
  set(meaning "the conversion would stop at a file, or the run would not end with status 0, see the errors")
else()
  set(meaning "the preview could not be made")
endif()
message(STATUS "menuconvert-check ended with exit status ${check_status}: ${meaning}")
if(NOT check_status MATCHES "^[01]$")
  message(FATAL_ERROR "the preview says the conversion would not go through")
endif()

get_filename_component(converter_name ${CONVERTER} NAME)
message(STATUS "Copying the converter into the menu directory: cp ${shown_converter} .")
file(COPY ${CONVERTER} DESTINATION ${DEMO_DIR})
message(STATUS "Running the copy there: ./${converter_name}")
execute_process(COMMAND ${DEMO_DIR}/${converter_name}
  WORKING_DIRECTORY ${DEMO_DIR}
  RESULT_VARIABLE status)
file(REMOVE ${DEMO_DIR}/${converter_name})
if(status STREQUAL "0")
  message(STATUS "${converter_name} ended with exit status 0: every legacy menu file is converted")
else()
  message(STATUS "${converter_name} ended with exit status ${status}: the run stopped, see its last line")
endif()
message(STATUS "Removed the copy: rm ${converter_name}")

file(GLOB left RELATIVE ${DEMO_DIR} ${DEMO_DIR}/*)
list(SORT left)
message(STATUS "Left in ${shown_dir}:")
foreach(name ${left})
  file(SIZE ${DEMO_DIR}/${name} size)
  message(STATUS "  ${name}  ${size} bytes")
endforeach()
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the conversion did not end normally")
endif()
