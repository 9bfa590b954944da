# Included by CTest as it starts (a TEST_INCLUDE_FILES entry written by tests/CMakeLists.txt for a
# program run per function). Asks the built program for its test functions and rows (`-datatags`)
# and registers one entry per function, or per row for the functions named in `rows`, each running
# in a process of its own. Set by the including file: program, test, rows, cost, environment.
cmake_policy(VERSION 3.25)

function(add_entry name)
  add_test("${name}" "${program}" ${ARGN})
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
  if(NOT cost STREQUAL "")
    set_tests_properties("${name}" PROPERTIES COST ${cost})
  endif()
endfunction()

if(NOT EXISTS "${program}")
  add_test("${test}" "${program}")  # not built: the entry fails and says so
  return()
endif()

set(saved_platform "$ENV{QT_QPA_PLATFORM}")
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${program}" -datatags OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
set(ENV{QT_QPA_PLATFORM} "${saved_platform}")

# Names with characters a CMake list cannot hold are not split.
set(carriable TRUE)
foreach(character ";" "[" "]" "\\")
  string(FIND "${listing}" "${character}" at)
  if(NOT at EQUAL -1)
    set(carriable FALSE)
  endif()
endforeach()

set(entries)
if(status EQUAL 0 AND carriable)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # "<class> <function>" or "<class> <function> <row>"
    if(NOT line MATCHES "^[^ ]+ ([A-Za-z_][A-Za-z0-9_]*)( (.*))?$")
      continue()
    endif()
    set(function "${CMAKE_MATCH_1}")
    set(row "${CMAKE_MATCH_3}")
    if(row STREQUAL "" OR NOT function IN_LIST rows)
      set(entry "${function}")
    else()
      set(entry "${function}:${row}")
    endif()
    if(NOT entry IN_LIST entries)
      list(APPEND entries "${entry}")
    endif()
  endforeach()
endif()

if(NOT entries)
  # No listing (or one CTest cannot carry): the whole program is one entry.
  add_entry("${test}")
  return()
endif()
foreach(entry IN LISTS entries)
  add_entry("${test}/${entry}" "${entry}")
endforeach()
