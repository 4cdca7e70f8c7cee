# lumorel_test_program(TARGET [HEADERS header...] [RUNS program...] [SERIAL])
#
# A test program's own code is built without optimisation and, by clang,
# with the test framework's header (and the HEADERS given: heavy headers
# most of its files include) precompiled once for the program. The tests'
# code is most of what a tree compiles and runs for moments; optimising it
# triples its compile time and checks nothing. The code under test, in the libraries the program
# links, keeps the tree's own optimisation.
#
# With LUMOREL_UNITY_TESTS, a program's files are compiled eight to a unit:
# the framework's templates are instantiated once per unit instead of once
# per file, which is most of what g++ spends on a test program.
#
# A library of the tests' shared helpers is built the same way. In a
# native tree a program's tests are registered with CTest, labelled with the
# program's name, and test_programs/<name> in the tree lists the program and
# each program it RUNS (starts as a process of its own): `tools/test --quick`
# runs the tests of just those whose files a change rebuilt. SERIAL tests
# run alone.
function(lumorel_test_program target)
  cmake_parse_arguments(ARG "SERIAL" "" "HEADERS;RUNS" ${ARGN})
  target_compile_options(${target} PRIVATE -O0)
  # g++ makes a precompiled header slowly and gains little from it: a
  # program's header would cost more than all its files save.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <filesystem> <string> <thread>
      <vector> ${ARG_HEADERS})
  endif()
  if(LUMOREL_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  get_target_property(type ${target} TYPE)
  if(LUMOREL_TESTS AND type STREQUAL "EXECUTABLE")
    set(properties LABELS ${target})
    if(ARG_SERIAL)
      list(APPEND properties RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
    # The files whose change calls for these tests again, one per line.
    set(files "$<TARGET_FILE:${target}>")
    foreach(program IN LISTS ARG_RUNS)
      string(APPEND files "\n$<TARGET_FILE:${program}>")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_programs/${target} CONTENT "${files}\n")
  endif()
endfunction()
