# What a restore takes (whole backups of ours, the record of unsettled
# archives emptied, through a registration afterwards), and the database
# tools' failures of the storage told in the user's words: a small disk of
# its own, a database that fails as a full disk, peers holding a database.
foreach(suite restore tool_storage)
  turfora_test(tffetch_${suite}_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/${suite}_test.cpp
    LIBS tffetchlib tflogic tfstore tfrecwriter pf_lha ${SQLITE3_LIBRARY} GUI)
  add_dependencies(tffetch_${suite}_tests tffetch_db_peer)
  if(TARGET accessext)
    add_dependencies(tffetch_${suite}_tests accessext)
  endif()
  if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
    add_dependencies(tffetch_${suite}_tests dbpack)
  endif()
endforeach()
