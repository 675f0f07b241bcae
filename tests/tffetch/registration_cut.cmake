# A registration's power cut on a disk of the test's own (a loop device, as
# root), and a batch that reached one of the two databases only: the next
# run leaves what a clean run of a sample season's archives leaves.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tffetch_cut_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/registration_cut_test.cpp
    LIBS tfworld pf_win ${SQLITE3_LIBRARY} TIMEOUT 600 POWER_CUT "*PowerCutDuringTheBatchsEnd.*")
  add_dependencies(tffetch_cut_tests tffetch_step_peer)
  if(TARGET accessext)
    add_dependencies(tffetch_cut_tests accessext)
  endif()
endif()
