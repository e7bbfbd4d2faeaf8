# Run after a Qt Test executable is built: asks it for its test functions ("-functions") and
# writes one CTest entry per function, each running only that function.
#   -D EXECUTABLE=... -D OUTPUT=... -D PREFIX=... -D LABELS=a;b -D ENVIRONMENT=...
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
    "${EXECUTABLE}" -functions
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} -functions failed (${rc}):\n${listing}\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(function "${CMAKE_MATCH_1}")
    set(test "${PREFIX}.${function}")
    string(APPEND script "add_test([=[${test}]=] [=[${EXECUTABLE}]=] [=[${function}]=])\n")
    string(APPEND script "set_tests_properties([=[${test}]=] PROPERTIES LABELS [=[${LABELS}]=] TIMEOUT 300")
    if(ENVIRONMENT)
      string(APPEND script " ENVIRONMENT [=[${ENVIRONMENT}]=]")
    endif()
    string(APPEND script ")\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} lists no test function:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${script}")
