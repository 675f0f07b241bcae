# The window answering while a run's long steps run off its thread.
turfora_test(tffetch_answer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/answer_test.cpp
             LIBS tffetchlib tfrecwriter pf_lha ${SQLITE3_LIBRARY} GUI)
if(TARGET accessext)
  add_dependencies(tffetch_answer_tests accessext)
endif()
