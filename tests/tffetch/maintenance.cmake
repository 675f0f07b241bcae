# The maintenance commands: compaction through the real dbpack, the repair,
# backup, restore and arrange, offscreen on folders of the test's own, with
# peers holding the databases or marking their windows; what a restore takes
# (whole backups of ours, the record of unsettled archives emptied, through
# a registration afterwards), and the database tools' failures of the
# storage told in the user's words (a small disk of its own, a database
# that fails as a full disk).
add_executable(tffetch_db_peer ${CMAKE_CURRENT_LIST_DIR}/db_peer.cpp)
target_link_libraries(tffetch_db_peer PRIVATE tfstore)
foreach(suite compact tools restore tool_storage)
  turfora_test(tffetch_${suite}_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/${suite}_test.cpp
    LIBS tffetchlib tflogic tfstore tfrecwriter pf_lha ${SQLITE3_LIBRARY} GUI)
  add_dependencies(tffetch_${suite}_tests tffetch_db_peer)
  if(TARGET tflogic_peer)
    add_dependencies(tffetch_${suite}_tests tflogic_peer)
  endif()
  if(TARGET accessext)
    add_dependencies(tffetch_${suite}_tests accessext)
  endif()
  if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
    add_dependencies(tffetch_${suite}_tests dbpack)
  endif()
endforeach()
