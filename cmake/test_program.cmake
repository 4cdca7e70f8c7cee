# lumorel_test_program(TARGET [HEADERS header...])
#
# A test program's own code is built without optimisation and with the test
# framework's header (and the HEADERS given: heavy headers most of its files
# include) precompiled once for the program. The tests' code is most of what
# a tree compiles and runs for moments; optimising it triples its compile
# time and checks nothing. The code under test, in the libraries the program
# links, keeps the tree's own optimisation.
function(lumorel_test_program target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  target_compile_options(${target} PRIVATE -O0)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <filesystem> <string> <thread>
    <vector> ${ARG_HEADERS})
endfunction()
