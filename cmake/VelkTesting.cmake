include(GoogleTest)
if(VELK_BUILD_TESTS)
  enable_testing()
endif()

# velk_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [RESOURCE_LOCK <names...>])
# One GoogleTest program; every test case becomes a CTest test. RESOURCE_LOCK: tests that share
# something outside their private folders (such as the service's Secret Service entries) never run
# at the same time.
function(velk_add_test name)
  if(NOT VELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velk_testsupport GTest::gmock GTest::gtest_main)
  set(props TIMEOUT 120)
  # Ahead of the labels: a list value reaches the discovered tests as separate words, so only the
  # first label is applied and anything after the labels would be misread.
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# velk_add_benchmark(<name> SOURCES <files...> LIBS <targets...>): built, never run as a test.
function(velk_add_benchmark name)
  if(NOT VELK_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()
