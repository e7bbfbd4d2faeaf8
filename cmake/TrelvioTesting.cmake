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
