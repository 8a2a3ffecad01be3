# Reads the link map of a Windows module and fails unless every third-party archive (lib*.a) and
# start-up object (*.o from outside the build) that went into it is named by a "## " heading of
# the notices file: a library added to the link cannot ship without its licence text.
#   cmake -DMAP=<module.map> -DNOTICES=<THIRD-PARTY-NOTICES.md> -DOWN=<libA.a,libB.a,...>
#         -P CheckThirdPartyNotices.cmake
# OWN lists the archives built from Velcora's own sources; they need no entry.
cmake_minimum_required(VERSION 3.25)
foreach(input MAP NOTICES)
  if(NOT EXISTS "${${input}}")
    message(FATAL_ERROR "${input} file not found: ${${input}}")
  endif()
endforeach()
string(REPLACE "," ";" own "${OWN}")

# Names of the form lib*.a and *.o in the headings.
file(STRINGS "${NOTICES}" headings ENCODING UTF-8 REGEX "^## ")
set(named)
foreach(heading IN LISTS headings)
  string(REGEX MATCHALL "[A-Za-z0-9_+.-]+\\.[ao]" names "${heading}")
  list(APPEND named ${names})
endforeach()
if(NOT named)
  message(FATAL_ERROR "${NOTICES}: no heading names an archive or object")
endif()

file(READ "${MAP}" map)
# An archive that gave members to the link appears as "path/libname.a(member.o)", both where the
# linker says why it took the member and where the member's sections are placed.
string(REGEX MATCHALL "[^ \t\n(/]+\\.a\\(" references "${map}")
set(linked)
foreach(reference IN LISTS references)
  string(REGEX REPLACE "\\($" "" archive "${reference}")
  list(APPEND linked "${archive}")
endforeach()
# Objects given to the linker by an absolute path are the toolchain's start-up files; the
# project's own objects are named relative to the build folder.
file(STRINGS "${MAP}" loads REGEX "^LOAD /.*\\.o$")
foreach(load IN LISTS loads)
  get_filename_component(object "${load}" NAME)
  list(APPEND linked "${object}")
endforeach()
list(REMOVE_DUPLICATES linked)
if(NOT linked)
  message(FATAL_ERROR "${MAP}: no archive or object found; is this a GNU ld link map?")
endif()

set(missing)
set(covered)
foreach(file IN LISTS linked)
  if(file IN_LIST own)
    continue()
  endif()
  if(file IN_LIST named)
    list(APPEND covered "${file}")
  else()
    list(APPEND missing "${file}")
  endif()
endforeach()

list(SORT covered)
string(REPLACE ";" ", " shown "${covered}")
if(missing)
  list(SORT missing)
  set(lines)
  foreach(file IN LISTS missing)
    string(APPEND lines "\n  ${file} has no entry in ${NOTICES}")
  endforeach()
  message(FATAL_ERROR "${MAP}: third-party code without its licence notice:${lines}\n"
                      "Each needs a \"## <name> — <archive>\" heading there, then the licence.")
endif()
message(STATUS "${MAP}: every third-party archive and object has a notice: ${shown}")
