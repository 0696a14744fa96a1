# Helpers that give every module the same test, benchmark and fuzz wiring.

# qb_add_test(<name> LABEL <module> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program per module; each test case is its own ctest test.
function(qb_add_test name)
  if(NOT QB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    # Listing a large test program under ASan on a loaded machine can outlast the 5 s default.
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${QB_TEST_TIMEOUT})
endfunction()

# qb_add_bench(<name> SOURCES <files...> LIBS <targets...>)
# Benchmarks link bench/BenchMain, which gives them the quick and full modes.
function(qb_add_bench name)
  if(NOT QB_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} qb_bench_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# qb_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
function(qb_add_fuzzer name)
  if(NOT QB_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endfunction()
