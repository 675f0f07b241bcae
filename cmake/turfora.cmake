# turfora_test(<name> SOURCES ... LIBS ... [GUI] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable; each test case becomes a CTest test. Every test
# gets its own configuration folder so that no test touches the user's.
function(turfora_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TURFORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TURFORA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TURFORA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env
    "TURFORA_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
