# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)

# Source rules that hold for every file under <SOURCE_DIR>/src, checked by a plain search of the
# tree (run by CTest, so the rules hold in CI):
#   RULE=sqlite: only the SQLite wrapper (store/sqlite_handles.*, store/sqlite_backup.*) calls
#     SQLite's C interface ("sqlite3_"); every other file goes through it.
#   RULE=clock: only store/clock.cpp reads the current date or time; every other file asks the
#     clock, so that tests can set it.
# Usage: cmake -DSOURCE_DIR=<tree> -DRULE=<sqlite|clock> -P source_rules.cmake
# Fails, naming each file and line, when a file breaks the rule.

if(RULE STREQUAL "sqlite")
  set(patterns "sqlite3_")
  set(allowed "src/store/sqlite_handles.h" "src/store/sqlite_handles.cpp"
              "src/store/sqlite_backup.h" "src/store/sqlite_backup.cpp")
elseif(RULE STREQUAL "clock")
  set(patterns "QDate::currentDate" "QDateTime::currentDateTime" "QTime::currentTime"
               "QDateTime::currentMSecsSinceEpoch" "QDateTime::currentSecsSinceEpoch")
  set(allowed "src/store/clock.cpp")
else()
  message(FATAL_ERROR "RULE must be sqlite or clock, not \"${RULE}\"")
endif()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*")
if(NOT files)
  message(FATAL_ERROR "no files under ${SOURCE_DIR}/src")
endif()
set(broken "")
foreach(file IN LISTS files)
  if(file IN_LIST allowed)
    continue()
  endif()
  foreach(pattern IN LISTS patterns)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      string(APPEND broken "  ${file}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "the ${RULE} rule is broken by:\n${broken}")
endif()
message(STATUS "the ${RULE} rule holds for ${SOURCE_DIR}/src")
