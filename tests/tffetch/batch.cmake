# The registration run's batches: a sample season against file-by-file
# registration and the sample tool's, a file failing in a batch, the stop
# and a commit that fails.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tffetch_batch_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_test.cpp
    LIBS tffetchlib tfworld tfrecwriter pf_lha ${SQLITE3_LIBRARY} TIMEOUT 600)
  if(TARGET accessext)
    add_dependencies(tffetch_batch_tests accessext)
  endif()
endif()
