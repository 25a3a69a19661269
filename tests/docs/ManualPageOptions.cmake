# Every option a program's --help lists must be in its manual page, so that
# an option added to one is not missing from the other.
#
#   cmake -DPROGRAM=... -DPAGE=... -P ManualPageOptions.cmake
execute_process(COMMAND ${PROGRAM} --help
  OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}")
endif()
# The options are the lines of the help that begin, indented, with a dash:
# "  -q, --quiet  ...", "  --output OUTDIR  ...".
string(REGEX MATCHALL "\n  +-[^ \n]*(, --[^ \n]*)?" option_lines "${help}")
if(NOT option_lines)
  message(FATAL_ERROR "${PROGRAM} --help lists no option")
endif()
file(READ ${PAGE} page)
# The page writes each dash as \-.
string(REPLACE "\\-" "-" page "${page}")
set(missing "")
foreach(line IN LISTS option_lines)
  string(REGEX MATCHALL "--?[a-z][a-z=-]*" options "${line}")
  foreach(option IN LISTS options)
    string(FIND "${page}" "${option}" at)
    if(at EQUAL -1)
      list(APPEND missing ${option})
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing " " shown)
  message(FATAL_ERROR "${PAGE} does not name these options of ${PROGRAM} --help: ${shown}")
endif()
