# Run after a Qt Test executable is built: asks it for its test functions and their data rows
# ("-datatags") and writes one CTest entry per function, or per row of a function with a data
# table, each running alone in a process of its own ("function" or "function:row").
#   -D EXECUTABLE=... -D OUTPUT=... -D PREFIX=... -D LABELS=a;b -D ENVIRONMENT=...
cmake_policy(SET CMP0057 NEW)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
    "${EXECUTABLE}" -datatags
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} -datatags failed (${rc}):\n${listing}\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  # "Class function" or "Class function row" (the row's tag may hold blanks).
  if(line MATCHES "^[A-Za-z_][A-Za-z0-9_]* ([A-Za-z_][A-Za-z0-9_]*)( (.+))?$")
    set(function "${CMAKE_MATCH_1}")
    set(row "${CMAKE_MATCH_3}")
    if(row STREQUAL "")
      set(test "${PREFIX}.${function}")
      set(selector "${function}")
    else()
      set(test "${PREFIX}.${function}:${row}")
      set(selector "${function}:${row}")
    endif()
    string(APPEND script "add_test([=[${test}]=] [=[${EXECUTABLE}]=] [=[${selector}]=])\n")
    string(APPEND script "set_tests_properties([=[${test}]=] PROPERTIES LABELS [=[${LABELS}]=] TIMEOUT 300")
    if(ENVIRONMENT)
      string(APPEND script " ENVIRONMENT [=[${ENVIRONMENT}]=]")
    endif()
    # The client's fixed loopback ports: one such test at a time in this tree (a file lock
    # keeps the trees of other legs apart).
    if("fixed-ports" IN_LIST LABELS)
      string(APPEND script " RESOURCE_LOCK trelvio_fixed_ports")
    endif()
    string(APPEND script ")\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} lists no test function:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${script}")
