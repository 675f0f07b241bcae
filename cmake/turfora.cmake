# turfora_test(<name> SOURCES ... LIBS ... [GUI] [ONE_PROCESS] [LABELS ...] [FIXTURES ...] [TIMEOUT s])
# One GoogleTest executable; each test case becomes a CTest test run in a
# process of its own, or, with ONE_PROCESS, the whole executable is one CTest
# test (for suites whose shared fixture is too costly to build per case). The shared main (tests/support/test_main.cpp) gives every
# test case its own configuration folder, runs windows offscreen and sets the
# sanitizer defaults, so nothing depends on how the test is started.
function(turfora_test name)
  cmake_parse_arguments(T "GUI;ONE_PROCESS" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  if(NOT TARGET turfora_test_main)
    add_library(turfora_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(turfora_test_main PUBLIC GTest::gtest GTest::gmock)
    target_include_directories(turfora_test_main PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} turfora_test_main)
  if(T_GUI)
    if(NOT TARGET turfora_gui_support)
      add_library(turfora_gui_support STATIC ${PROJECT_SOURCE_DIR}/tests/support/gui_support.cpp)
      target_include_directories(turfora_gui_support PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
      target_link_libraries(turfora_gui_support PUBLIC pf_ui)
      target_compile_definitions(turfora_gui_support PRIVATE TURFORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    endif()
    target_link_libraries(${name} PRIVATE turfora_gui_support)
  endif()
  target_compile_definitions(${name} PRIVATE
    TURFORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TURFORA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TURFORA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS ${T_LABELS})
  endif()
  if(T_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
  endif()
endfunction()

# Stamps the suite's version into every shared library and program below
# `dir` (the version report reads it back from the files).
function(turfora_stamp_versions dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "EXECUTABLE")
      target_sources(${t} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/version_stamp.cpp)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/version_stamp.cpp TARGET_DIRECTORY ${t}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON COMPILE_DEFINITIONS "TURFORA_FILE_VERSION=\"${PROJECT_VERSION}.0\"")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    turfora_stamp_versions(${sub})
  endforeach()
endfunction()
