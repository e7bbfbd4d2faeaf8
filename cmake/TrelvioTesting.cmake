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

# trelvio_add_tests(LIBS lib...): every test_<name>.cpp in the calling folder becomes one
# executable. A line "// ctest-labels: a b" in the file gives its CTest labels:
#   concurrency  also run under ThreadSanitizer
#   realtime     real waiting or wall-clock checks: plain Linux run only
#   host-only    needs something only the Linux host has (a peer program, another user)
function(trelvio_add_tests)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    set(name "${prefix}_${stem}")
    file(STRINGS ${src} label_line REGEX "^// ctest-labels:")
    set(labels "")
    if(label_line)
      string(REGEX REPLACE "^// ctest-labels:[ ]*" "" labels "${label_line}")
      string(REPLACE " " ";" labels "${labels}")
    endif()
    if(WIN32 AND ("host-only" IN_LIST labels OR "realtime" IN_LIST labels))
      continue()
    endif()
    if(TRELVIO_SANITIZE AND "realtime" IN_LIST labels)
      continue()
    endif()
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
    else()
      gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
      if(labels)
        # The discovered tests get their labels from a script read after the discovery's own: a
        # list of labels passed through PROPERTIES would arrive as further property names.
        set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
        file(WRITE "${label_script}"
          "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\nendforeach()\n")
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
