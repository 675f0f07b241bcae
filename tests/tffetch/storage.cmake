# A registration meeting a read-only database folder and a full disk.
turfora_test(tffetch_storage_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_test.cpp
             LIBS tffetchlib tfrecwriter pf_lha ${SQLITE3_LIBRARY} GUI)
if(TARGET accessext)
  add_dependencies(tffetch_storage_tests accessext)
endif()
