# The program's window offscreen: the frame, the view, the dialogs and the
# start-up, with peers of the suite from the query library's tests.
find_package(Qt6 REQUIRED COMPONENTS Test)
turfora_test(tffetch_frame_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp LIBS tffetchlib tfrecwriter Qt6::Test ${SQLITE3_LIBRARY} GUI)
if(TARGET tflogic_peer)
  add_dependencies(tffetch_frame_tests tflogic_peer)
endif()
if(TARGET accessext)
  add_dependencies(tffetch_frame_tests accessext)
endif()
if(TARGET tffetch)
  add_dependencies(tffetch_frame_tests tffetch)
endif()

# One season of the sample world registered through the program and
# checked with the generator's own check of its manifest.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tffetch_run_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_test.cpp LIBS tffetchlib tfworld tfcore GUI TIMEOUT 900)
  target_include_directories(tffetch_run_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools/sample)
  if(TARGET accessext)
    add_dependencies(tffetch_run_tests accessext)
  endif()
  # The run ends with a compaction through the real dbpack.
  add_dependencies(tffetch_run_tests dbpack)
endif()
