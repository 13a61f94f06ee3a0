# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)

# The program binary paints its login before the rest of the program is loaded: it must not need
# the libraries that only the rest uses (the dynamic loader would bind them all before main), and
# its module must hold them instead. Reads the dynamic sections with readelf.
# Usage: cmake -DPROGRAM=<talvane> -DMODULE=<talvane-program.so> -P program_libraries.cmake

set(later_only libQt6Charts libQt6PrintSupport libQt6OpenGL libsodium libpoppler-qt6 libtesseract
  libgomp)

function(needed_libraries file out)
  execute_process(COMMAND readelf --dynamic --wide ${file} OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the dynamic section of ${file}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" entries "${dynamic}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "Shared library: \\[([^].]+)\\..*" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

needed_libraries(${PROGRAM} program_needs)
needed_libraries(${MODULE} module_needs)
if(NOT "libQt6Widgets" IN_LIST program_needs)
  message(FATAL_ERROR "${PROGRAM} does not link Qt Widgets: the check reads nothing")
endif()
set(broken "")
foreach(library IN LISTS later_only)
  if(library IN_LIST program_needs)
    string(APPEND broken "  the program binary links ${library}\n")
  endif()
endforeach()
foreach(library libQt6Charts libQt6PrintSupport libsodium libpoppler-qt6 libtesseract)
  if(NOT library IN_LIST module_needs)
    string(APPEND broken "  the module does not link ${library}\n")
  endif()
endforeach()
if(broken)
  message(FATAL_ERROR "the login would wait for libraries it does not use:\n${broken}")
endif()
message(STATUS "the program binary links: ${program_needs}")
