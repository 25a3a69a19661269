# The README's apt-get line must name exactly the first block of .ci/packages,
# in its order, so that what the README promises is what CI installs first.
#
#   cmake -DREADME=... -DPACKAGES=... -P ReadmePackages.cmake
file(READ ${PACKAGES} list_text)
string(REGEX REPLACE "\n\n.*" "" first_block "${list_text}")
string(REGEX REPLACE "#[^\n]*\n" "" first_block "${first_block}")
string(STRIP "${first_block}" first_block)
string(REGEX REPLACE "[ \n]+" " " wanted "${first_block}")

file(STRINGS ${README} lines REGEX "apt-get install ")
list(GET lines 0 line)
if(NOT line MATCHES "apt-get install ([^`]+)`")
  message(FATAL_ERROR "${README} names no build packages in an apt-get line")
endif()
string(STRIP "${CMAKE_MATCH_1}" named)
if(NOT named STREQUAL wanted)
  message(FATAL_ERROR "${README}'s first apt-get line installs\n  ${named}\n"
    "but the first block of ${PACKAGES} is\n  ${wanted}")
endif()
