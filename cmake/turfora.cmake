# Makes a target depend on the programs that make the given fixtures, so
# building it alone finds its sample worlds made.
function(turfora_depend_on_fixtures target fixtures)
  foreach(fixture IN LISTS fixtures)
    get_property(programs GLOBAL PROPERTY TURFORA_FIXTURE_PROGRAMS_${fixture})
    if(programs)
      list(REMOVE_DUPLICATES programs)
      add_dependencies(${target} ${programs})
    endif()
  endforeach()
endfunction()

# turfora_test(<name> SOURCES ... LIBS ... [GUI] [ONE_PROCESS] [LABELS ...] [FIXTURES ...] [TIMEOUT s]
#              [POWER_CUT <cases>])
# One GoogleTest executable, which CTest runs in the modes TURFORA_TEST_RUNS
# names: "cases" (the default) makes each test case a CTest test run in a
# process of its own, found when the tests start (so one case can be run or
# rerun alone, `ctest -R 'Suite.Case'`); "whole" makes the executable one
# CTest test, <name>.whole (label whole, six times the timeout), all its
# cases in one process as a person runs it by hand (scripts/test: a case's
# own process costs more than most cases); "both" makes both. With
# ONE_PROCESS the executable is one CTest test, <name>, in every mode (for
# suites whose shared fixture is too costly to build per case). The shared
# main (tests/support/test_main.cpp) gives every test case its own
# configuration folder, runs windows offscreen and sets the sanitizer
# defaults, so nothing depends on how the test is started.
# POWER_CUT names, as a GoogleTest filter ("*" for all, "Suite.*:Other.Case"),
# the cases that cut a disk's power (tests/support/power_cut.h: root, loop
# devices and mounts, else skipped with the reason): they carry the CTest
# label power-cut and show as skipped when they were. A program run whole
# runs them apart, as <name>.power-cut, and the rest as <name>.whole.
function(turfora_test name)
  cmake_parse_arguments(T "GUI;ONE_PROCESS" "TIMEOUT;POWER_CUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  if(NOT TARGET turfora_test_main)
    add_library(turfora_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(turfora_test_main PUBLIC GTest::gtest GTest::gmock)
    target_include_directories(turfora_test_main PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} turfora_test_main)
  # A program's sources as one unit: they share most of their headers, and
  # the largest program's unit (25 sources) takes under a minute of CPU.
  # GCC takes the sources a unit includes for headers and warns of each test
  # class whose fixture lives in an anonymous namespace; included once, none
  # can differ between units.
  if(TURFORA_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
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
  # No test reaches a desktop session's bus, so none can touch a developer's
  # keyring; the keyring tests start a bus and a keyring of their own.
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=")
  if(T_LABELS)
    list(APPEND props LABELS ${T_LABELS})
  endif()
  # The programs that make the fixtures the cases require.
  turfora_depend_on_fixtures(${name} "${T_FIXTURES}")
  # GoogleTest's own line for a case that skipped itself.
  set(skipped_line "\\[  SKIPPED \\]")
  if(T_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
    if(T_FIXTURES)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
    endif()
    if(T_POWER_CUT STREQUAL "*")
      set_property(TEST ${name} APPEND PROPERTY LABELS power-cut)
      set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "${skipped_line}")
    endif()
  else()
    if(NOT TURFORA_TEST_RUNS STREQUAL "whole")
      gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${props})
      # The fixtures are set on the discovered cases afterwards: through
      # PROPERTIES a list loses all but its first name (the rest become
      # property names), and a case would start before the later fixtures
      # are made.
      if(T_FIXTURES)
        set(fixtures_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_fixtures.cmake)
        file(WRITE ${fixtures_file}
             "set_tests_properties(\${${name}_TESTS} PROPERTIES FIXTURES_REQUIRED [==[${T_FIXTURES}]==])\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${fixtures_file})
      endif()
      # The power-cut cases labelled as they are found: the filter's
      # patterns as one regular expression over the cases' names (a
      # parameterised case's name ends in "  # GetParam() = ...").
      if(T_POWER_CUT)
        string(REPLACE ":" ";" patterns "${T_POWER_CUT}")
        set(alternatives)
        foreach(p IN LISTS patterns)
          string(REGEX REPLACE "([][.+^$|()\\])" "\\\\\\1" p "${p}")
          string(REPLACE "*" ".*" p "${p}")
          string(REPLACE "?" "." p "${p}")
          list(APPEND alternatives "${p}")
        endforeach()
        list(JOIN alternatives "|" alternatives)
        set(cut_labels ${T_LABELS} power-cut)
        set(cut_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_power_cut.cmake)
        file(WRITE ${cut_file}
             "foreach(t IN LISTS ${name}_TESTS)\n"
             "  if(t MATCHES [==[^(${alternatives})(  #.*)?$]==])\n"
             "    set_tests_properties(\"\${t}\" PROPERTIES LABELS [==[${cut_labels}]==]\n"
             "                         SKIP_REGULAR_EXPRESSION [==[${skipped_line}]==])\n"
             "  endif()\n"
             "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cut_file})
      endif()
    endif()
    # The cases as one process, as a person runs the program by hand: a case
    # that depends on what an earlier one left (or on a clean state another
    # one spoils) fails here. Brief output: only failures and the count.
    if(NOT TURFORA_TEST_RUNS STREQUAL "cases")
      math(EXPR whole_timeout "${T_TIMEOUT} * 6")
      set(runs)
      if(NOT T_POWER_CUT STREQUAL "*")
        set(rest)
        if(T_POWER_CUT)
          set(rest "--gtest_filter=-${T_POWER_CUT}")
        endif()
        add_test(NAME ${name}.whole COMMAND ${name} --gtest_brief=1 ${rest})
        list(APPEND runs ${name}.whole)
      endif()
      if(T_POWER_CUT)
        # The power cuts apart: skipped as a whole where they cannot run.
        add_test(NAME ${name}.power-cut COMMAND ${name} --gtest_brief=1 "--gtest_filter=${T_POWER_CUT}")
        list(APPEND runs ${name}.power-cut)
      endif()
      foreach(run IN LISTS runs)
        set_tests_properties(${run} PROPERTIES ${props} TIMEOUT ${whole_timeout})
        set_property(TEST ${run} APPEND PROPERTY LABELS whole)
        if(T_FIXTURES)
          set_tests_properties(${run} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
        endif()
      endforeach()
      if(T_POWER_CUT)
        set_tests_properties(${name}.power-cut PROPERTIES SKIP_REGULAR_EXPRESSION "${skipped_line}")
        set_property(TEST ${name}.power-cut APPEND PROPERTY LABELS power-cut)
      endif()
    endif()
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

# turfora_folder(<folder> [NEEDS <folder>...] [TEST_NEEDS <folder>...])
# Declares a folder of the tree, bottom to top, with the folders its
# libraries and programs link (NEEDS) and those its tests need besides
# (TEST_NEEDS). TURFORA_ONLY builds a named folder with everything these
# lead to, so any folder can be named alone.
function(turfora_folder folder)
  cmake_parse_arguments(F "" "" "NEEDS;TEST_NEEDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TURFORA_FOLDERS ${folder})
  set_property(GLOBAL PROPERTY TURFORA_NEEDS_${folder} "${F_NEEDS}")
  set_property(GLOBAL PROPERTY TURFORA_TEST_NEEDS_${folder} "${F_TEST_NEEDS}")
endfunction()

# turfora_only_closure(<out> <named folders>...)
# The named folders, what their tests need, and everything that needs in
# turn (only the named folders' tests are built, so only their TEST_NEEDS
# count). An unknown name is an error rather than a build of nothing.
function(turfora_only_closure out)
  get_property(known GLOBAL PROPERTY TURFORA_FOLDERS)
  set(todo)
  foreach(f IN LISTS ARGN)
    if(NOT f IN_LIST known)
      message(FATAL_ERROR "TURFORA_ONLY names \"${f}\", which is none of: ${known}")
    endif()
    list(APPEND todo ${f})
    if(TURFORA_TESTS)
      get_property(test_needs GLOBAL PROPERTY TURFORA_TEST_NEEDS_${f})
      list(APPEND todo ${test_needs})
    endif()
  endforeach()
  set(result)
  while(todo)
    list(POP_FRONT todo f)
    if(f IN_LIST result)
      continue()
    endif()
    list(APPEND result ${f})
    get_property(needs GLOBAL PROPERTY TURFORA_NEEDS_${f})
    list(APPEND todo ${needs})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# turfora_sample_world(<fixture> <folder variable> <tfsample arguments>)
# A sample world made by tools/sample's generator once per build of the
# generator, in <build>/fixtures/<fixture>, as the CTest fixture <fixture>;
# the folder goes into <folder variable>. Any test folder may declare the
# same world: the first declaration makes its test, the others share it.
# Worlds of the same arguments are made once: a later fixture of the same
# arguments under another name gets the first one's folder, and its test
# only requires the first one's fixture.
function(turfora_sample_world fixture out args)
  string(MD5 key "${args}")
  get_property(first GLOBAL PROPERTY TURFORA_WORLD_ARGS_${key})
  if(NOT first)
    set(first ${fixture})
  endif()
  set(folder ${CMAKE_BINARY_DIR}/fixtures/${first})
  set(${out} ${folder} PARENT_SCOPE)
  if(TURFORA_ONLY AND NOT "tools" IN_LIST TURFORA_ONLY)
    return()
  endif()
  get_property(made GLOBAL PROPERTY TURFORA_WORLD_${fixture})
  if(made)
    return()
  endif()
  set_property(GLOBAL PROPERTY TURFORA_WORLD_${fixture} ON)
  turfora_fixture_programs(${fixture} tfsample)
  if(NOT first STREQUAL fixture)
    add_test(NAME ${fixture} COMMAND ${CMAKE_COMMAND} -E true)
    set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} FIXTURES_REQUIRED ${first})
    return()
  endif()
  set_property(GLOBAL PROPERTY TURFORA_WORLD_ARGS_${key} ${fixture})
  add_test(NAME ${fixture}
           COMMAND ${CMAKE_COMMAND} -DTFSAMPLE=$<TARGET_FILE:tfsample> -DOUT=${folder} "-DARGS=${args}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/make_world.cmake)
  set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 1800)
endfunction()

# turfora_fixture_programs(<fixture> <target>... [NEEDS <fixture>...])
# The programs that making the CTest fixture <fixture> runs, with those of
# the fixtures it requires in turn. Every test program declared afterwards
# with turfora_test(... FIXTURES <fixture>) depends on them, so building a
# suite alone builds what makes its worlds (a fixture whose program is not
# built shows as "Not Run").
function(turfora_fixture_programs fixture)
  cmake_parse_arguments(F "" "" "NEEDS" ${ARGN})
  set(programs ${F_UNPARSED_ARGUMENTS})
  foreach(need IN LISTS F_NEEDS)
    get_property(more GLOBAL PROPERTY TURFORA_FIXTURE_PROGRAMS_${need})
    list(APPEND programs ${more})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TURFORA_FIXTURE_PROGRAMS_${fixture} ${programs})
endfunction()
