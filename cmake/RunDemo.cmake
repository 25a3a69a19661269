# Copies the converter and the sample legacy menus into a fresh folder,
# previews them with menuconvert-check, converts them, and lists what the
# conversion left behind. The converter copy is removed at the end, so that
# nobody converts the converted menus a second time with it.
#
#   cmake -DCONVERTER=... -DCHECK=... -DEXAMPLES=... -DDEMO_DIR=... -P RunDemo.cmake
file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR})
file(GLOB samples RELATIVE ${EXAMPLES} ${EXAMPLES}/*.mnu)
list(SORT samples)
foreach(sample ${samples})
  file(COPY ${EXAMPLES}/${sample} DESTINATION ${DEMO_DIR})
endforeach()

list(JOIN samples " " shown)
message(STATUS "Previewing: menuconvert-check ${shown}")
execute_process(COMMAND ${CHECK} ${samples}
  WORKING_DIRECTORY ${DEMO_DIR}
  RESULT_VARIABLE check_status)
message(STATUS "menuconvert-check ended with exit status ${check_status}")
if(check_status GREATER 1)
  message(FATAL_ERROR "the preview says the conversion would not go through")
endif()

get_filename_component(converter_name ${CONVERTER} NAME)
file(COPY ${CONVERTER} DESTINATION ${DEMO_DIR})
message(STATUS "Converting: ${DEMO_DIR}/${converter_name}")
execute_process(COMMAND ${DEMO_DIR}/${converter_name}
  WORKING_DIRECTORY ${DEMO_DIR}
  RESULT_VARIABLE status)
file(REMOVE ${DEMO_DIR}/${converter_name})
message(STATUS "menuconvert ended with exit status ${status}")

file(GLOB left RELATIVE ${DEMO_DIR} ${DEMO_DIR}/*)
list(SORT left)
message(STATUS "Left in ${DEMO_DIR}:")
foreach(name ${left})
  file(SIZE ${DEMO_DIR}/${name} size)
  message(STATUS "  ${name}  ${size} bytes")
endforeach()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the conversion did not end normally")
endif()
