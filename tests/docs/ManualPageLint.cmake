# Runs one checker on a manual page and fails on anything it says, since
# groff and mandoc report a warning on standard error and still succeed.
#
#   cmake -DPAGE=... -DCHECKER="groff;-man;-ww;-z" -P ManualPageLint.cmake
execute_process(COMMAND ${CHECKER} ${PAGE}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  list(JOIN CHECKER " " shown)
  message(FATAL_ERROR "${shown} ${PAGE} (status ${status}):\n${out}${err}")
endif()
