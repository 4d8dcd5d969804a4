# cmake -DMAPS=<map>,<map>... -DOUT=<file> -P OrvaLinkedUnits.cmake
# The project's library files that the linker took into the programs whose link maps are given
# (ld -Map): one "orva_<library> <file name>" a line, sorted. OUT is rewritten only when that list
# changes, so the build that reads it is configured again only then.
string(REPLACE "," ";" maps "${MAPS}")
set(units)
foreach(map IN LISTS maps)
  # An archive member taken into the link starts its line: ".../liborva_core.a(MRandom.cpp.o)".
  file(STRINGS ${map} lines REGEX "^[^ ]*liborva_[a-z0-9_]+\\.a\\([^)]+\\.o\\)")
  if(NOT lines)
    message(FATAL_ERROR "${map}: no library member of the project in this link map")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ ]*lib(orva_[a-z0-9_]+)\\.a\\(([^)]+)\\.o\\).*$" "\\1 \\2" unit "${line}")
    list(APPEND units "${unit}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES units)
list(SORT units)
list(JOIN units "\n" text)
set(text "${text}\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
