# The tests of the tree: one GoogleTest program per test_<name>.cpp, run through CTest.
# The rule: every test runs on every leg and under every sanitizer (ThreadSanitizer too,
# whether or not it starts threads); only the label line of a test's file takes it out of a
# leg, and taking it out of a sanitizer needs the reason written there (trelvio_test_plan).
#
# GoogleTest on both legs: Debian's package on the host, Debian's sources on the Windows leg.
if(TRELVIO_BUILD_TESTS)
  if(WIN32)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
endif()

# How much longer real waits may take in this tree: a sanitizer slows every thread, so the
# tests that check against the wall clock stretch their bounds by this factor (1 on the
# plain leg, which keeps the documented values). Tests read it through test_timing.h.
if(TRELVIO_SANITIZE MATCHES "thread")
  set(TRELVIO_TEST_SLOWDOWN 4)
elseif(TRELVIO_SANITIZE)
  set(TRELVIO_TEST_SLOWDOWN 2)
else()
  set(TRELVIO_TEST_SLOWDOWN 1)
endif()

# Every test runs on every leg and under every sanitizer, unless the first line of its file
# says why not:
#   // ctest-labels: LABEL... [-- reason]
#   realtime   real waiting or wall-clock checks: not on the Windows leg; on the sanitizer legs
#              its bounds are stretched by TRELVIO_TEST_SLOWDOWN
#   host-only  needs something only the Linux host has (a peer program, another user)
#   no-tsan    cannot run under ThreadSanitizer; the reason after "--" is required. The tsan
#              tree lists the test, never run, as <name>.not_under_tsan
#   gui        a Qt Test program (offscreen). Debian's Qt is not built with ThreadSanitizer:
#              in the tsan tree a gui test needs no-tsan with its reason, or it runs with the
#              suppressions of tests/support/tsan-qt.supp, which name Qt's own libraries only
# So a test that starts threads needs no label to be seen by ThreadSanitizer.
set(TRELVIO_TEST_LABELS realtime host-only no-tsan gui)
set(TRELVIO_TSAN_QT_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/support/tsan-qt.supp)

# trelvio_test_plan(SRC NAME): reads SRC's label line and decides for this tree. Sets in the
# caller TEST_SKIP (build nothing), TEST_LABELS and TEST_ENVIRONMENT (an
# ENVIRONMENT_MODIFICATION list for the test's runs). Shared by every kind of test program.
function(trelvio_test_plan src name)
  # A changed label line takes effect at the next build, not only at the next configure.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(STRINGS ${src} label_line REGEX "^// ctest-labels:")
  set(labels "")
  set(reason "")
  if(label_line)
    string(REGEX REPLACE "^// ctest-labels:[ ]*" "" labels "${label_line}")
    string(FIND "${labels}" " -- " cut)
    if(cut GREATER_EQUAL 0)
      math(EXPR after "${cut} + 4")
      string(SUBSTRING "${labels}" ${after} -1 reason)
      string(SUBSTRING "${labels}" 0 ${cut} labels)
      string(STRIP "${reason}" reason)
    endif()
    string(STRIP "${labels}" labels)
    string(REGEX REPLACE "[ ]+" ";" labels "${labels}")
  endif()
  foreach(label IN LISTS labels)
    if(NOT label IN_LIST TRELVIO_TEST_LABELS)
      message(FATAL_ERROR "${src}: unknown test label \"${label}\" (known: ${TRELVIO_TEST_LABELS})")
    endif()
  endforeach()
  if("no-tsan" IN_LIST labels AND reason STREQUAL "")
    message(FATAL_ERROR "${src}: no-tsan needs its reason after \" -- \" on the label line")
  endif()
  set(tsan_tree OFF)
  if(TRELVIO_SANITIZE MATCHES "thread")
    set(tsan_tree ON)
  endif()
  set(skip OFF)
  set(environment "")
  if(WIN32 AND ("host-only" IN_LIST labels OR "realtime" IN_LIST labels))
    set(skip ON)
  elseif(tsan_tree AND "no-tsan" IN_LIST labels)
    set(skip ON)
    # Listed, never run: CTest names it among the tests that did not run.
    add_test(NAME ${name}.not_under_tsan COMMAND ${CMAKE_COMMAND} -E echo "${reason}")
    set_tests_properties(${name}.not_under_tsan PROPERTIES DISABLED TRUE)
  elseif(tsan_tree AND "gui" IN_LIST labels)
    if(NOT EXISTS ${TRELVIO_TSAN_QT_SUPPRESSIONS})
      message(FATAL_ERROR "${src}: a gui test under ThreadSanitizer needs ${TRELVIO_TSAN_QT_SUPPRESSIONS} "
                          "(Qt's own libraries only) or no-tsan with its reason")
    endif()
    set(environment "TSAN_OPTIONS=string_append::suppressions=${TRELVIO_TSAN_QT_SUPPRESSIONS}")
  endif()
  set(TEST_SKIP ${skip} PARENT_SCOPE)
  set(TEST_LABELS "${labels}" PARENT_SCOPE)
  set(TEST_ENVIRONMENT "${environment}" PARENT_SCOPE)
endfunction()

# trelvio_add_tests(LIBS lib...): every test_<name>.cpp in the calling folder becomes one
# GoogleTest executable, planned by trelvio_test_plan.
function(trelvio_add_tests)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    set(name "${prefix}_${stem}")
    trelvio_test_plan(${src} ${name})
    if(TEST_SKIP)
      continue()
    endif()
    set(labels "${TEST_LABELS}")
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${T_LIBS} trelvio_testmain trelvio_options)
    if(WIN32)
      # Wine can exit 0 having run nothing: only the framework's own summary counts.
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ test"
        FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];Segmentation|Unhandled exception"
        TIMEOUT 240)
      if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
      endif()
      if(TEST_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${TEST_ENVIRONMENT}")
      endif()
    else()
      gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
      if(labels OR TEST_ENVIRONMENT)
        # The discovered tests get their labels from a script read after the discovery's own: a
        # list of labels passed through PROPERTIES would arrive as further property names.
        set(properties "")
        if(labels)
          string(APPEND properties " LABELS \"${labels}\"")
        endif()
        if(TEST_ENVIRONMENT)
          string(APPEND properties " ENVIRONMENT_MODIFICATION \"${TEST_ENVIRONMENT}\"")
        endif()
        set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
        file(WRITE "${label_script}"
          "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES${properties})\nendforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
      endif()
    endif()
  endforeach()
endfunction()

# trelvio_add_qt_tests(LIBS lib...): the Qt Test twin of trelvio_add_tests for the GUI. Every
# test_<name>.cpp in the calling folder becomes one executable (its main comes from
# TRELVIO_GUI_TEST_MAIN), and each of its test functions one CTest entry that runs in a
# process of its own, found after the build from the executable's "-functions". The
# "// ctest-labels:" line works as above; every entry is labelled "gui" too.
# ThreadSanitizer: Debian's Qt is not built with it, so its own locking is invisible to the
# sanitizer and every signal across threads would be reported; GUI executables are left out
# of that tree (the GUI's thread code without widgets is tested there through GoogleTest).
function(trelvio_add_qt_tests)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  if(TRELVIO_SANITIZE MATCHES "thread")
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(environment "")
  if(TRELVIO_SANITIZE MATCHES "address")
    set(environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/gui/support/lsan_system.supp:print_suppressions=0")
  endif()
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    set(name "${prefix}_${stem}")
    file(STRINGS ${src} label_line REGEX "^// ctest-labels:")
    set(labels "gui")
    if(label_line)
      string(REGEX REPLACE "^// ctest-labels:[ ]*" "" more "${label_line}")
      string(REPLACE " " ";" more "${more}")
      list(APPEND labels ${more})
    endif()
    if(TRELVIO_SANITIZE AND "realtime" IN_LIST labels)
      continue()
    endif()
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${T_LIBS} trelvio_gui_testsupport Qt5::Test trelvio_qt_options)
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D "EXECUTABLE=$<TARGET_FILE:${name}>" -D "OUTPUT=${list_file}"
        -D "PREFIX=${name}" -D "LABELS=${labels}" -D "ENVIRONMENT=${environment}"
        -P ${PROJECT_SOURCE_DIR}/cmake/TrelvioQtTestList.cmake
      BYPRODUCTS ${list_file}
      VERBATIM)
    # CTest reads the list through a guard, so an executable not built yet shows as one
    # failing entry instead of breaking every run.
    set(guard "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(WRITE "${guard}"
      "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${guard}")
  endforeach()
endfunction()
