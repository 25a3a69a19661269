# Copies the converter and the sample legacy menus into a fresh folder, runs
# the converter there, and lists what it left behind.
file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR})
file(GLOB samples ${EXAMPLES}/*.mnu)
file(COPY ${samples} DESTINATION ${DEMO_DIR})
get_filename_component(converter_name ${CONVERTER} NAME)
file(COPY ${CONVERTER} DESTINATION ${DEMO_DIR})
execute_process(COMMAND ${DEMO_DIR}/${converter_name}
  WORKING_DIRECTORY ${DEMO_DIR}
  RESULT_VARIABLE status)
message(STATUS "menuconvert ended with exit status ${status}")
file(GLOB converted RELATIVE ${DEMO_DIR} ${DEMO_DIR}/*.mnu)
list(SORT converted)
message(STATUS "Converted menus in ${DEMO_DIR}: ${converted}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the conversion did not end normally")
endif()
