# The two files Debian wants in /usr/share/doc/PACKAGE, made from the
# project's own LICENSE and CHANGELOG.md so that each is written once:
#   copyright       machine-readable, with the MIT licence text
#   changelog       one entry per "## VERSION (YYYY-MM-DD)" section of
#                   CHANGELOG.md, its "- " items as the entry's lines
function(menuconvert_debian_copyright license out)
  file(READ ${license} licence_text)
  # The holder from the copyright line; the text below it is the licence,
  # each line indented and a blank line written as " .".
  if(NOT licence_text MATCHES "\nCopyright \\(c\\) [0-9]+ ([^\n]+)\n\n")
    message(FATAL_ERROR "${license} holds no \"Copyright (c) YEAR HOLDER\" line")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\nCopyright \\(c\\) ([0-9]+)" year_match "${licence_text}")
  set(year "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]+\n\n" "" body "${licence_text}")
  string(REGEX REPLACE "\n+$" "" body "${body}")
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  file(WRITE ${out}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: menuconvert\n"
    "\n"
    "Files: *\n"
    "Copyright: ${year} ${holder}\n"
    "License: Expat\n"
    " ${body}\n")
endfunction()

# Day of the week of a date, as Debian's changelog wants it (Zeller's rule).
function(menuconvert_weekday year month day out)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR century "${year} / 100")
  math(EXPR in_century "${year} % 100")
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${in_century} + ${in_century} / 4 + ${century} / 4 + 5 * ${century}) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${h} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(menuconvert_debian_changelog changes package maintainer out)
  file(STRINGS ${changes} lines)
  set(newest "")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(text "")
  set(open_entry "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
      if(open_entry)
        string(APPEND text "${open_entry}")
      endif()
      set(version ${CMAKE_MATCH_1})
      if(NOT newest)
        set(newest ${version})
      endif()
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      menuconvert_weekday(${year} ${month} ${day} weekday)
      math(EXPR month_index "${month} - 1")
      list(GET months ${month_index} month_name)
      string(APPEND text "${package} (${version}) unstable; urgency=medium\n\n")
      set(open_entry "\n -- ${maintainer}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} 00:00:00 +0000\n\n")
    elseif(line MATCHES "^- (.*)")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +(.*)" AND open_entry)
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT open_entry)
    message(FATAL_ERROR "${changes} holds no \"## VERSION (YYYY-MM-DD)\" section")
  endif()
  string(APPEND text "${open_entry}")
  string(REGEX REPLACE "\n\n$" "\n" text "${text}")
  file(WRITE ${out} "${text}")
  if(NOT newest STREQUAL PROJECT_VERSION)
    message(WARNING "${changes} starts at ${newest}, but the version is "
      "${PROJECT_VERSION}: give the new version a section of its own")
  endif()
endfunction()
