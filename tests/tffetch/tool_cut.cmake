# The power cut right after a database tool said it was done (a backup, a
# restore, a compaction, an arrange): the tools in a peer process of their
# own on a disk whose power the test cuts (tests/support/power_cut.h).
add_executable(tffetch_tool_peer ${CMAKE_CURRENT_LIST_DIR}/tool_peer.cpp)
target_link_libraries(tffetch_tool_peer PRIVATE tffetchlib)
turfora_test(tffetch_tool_cut_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_cut_test.cpp
  LIBS tffetchlib ${SQLITE3_LIBRARY} GUI POWER_CUT "*")
add_dependencies(tffetch_tool_cut_tests tffetch_tool_peer)
if(TARGET accessext)
  add_dependencies(tffetch_tool_cut_tests accessext)
endif()
