# Runs killed half way (a restore, the making of the databases, an archive
# being unpacked) and a restore on a full disk, in a peer process of their
# own; then the next start of the program.
add_executable(tffetch_step_peer ${CMAKE_CURRENT_LIST_DIR}/step_peer.cpp)
target_link_libraries(tffetch_step_peer PRIVATE tffetchlib ${SQLITE3_LIBRARY})
turfora_test(tffetch_interrupted_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/interrupted_test.cpp
  LIBS tffetchlib tfrecwriter ${SQLITE3_LIBRARY} GUI
  POWER_CUT "Restore.AFinishIsSaidOnlyOnceTheDatabaseFolderIsOnTheDisk:Interrupted.ANewDatabaseIsSaidMadeOnlyOnceItsFolderIsOnTheDisk:*MarksOnADisk.*:Interrupted.AnArchiveRegisteredInPlaceIsNotRegisteredAgainOnceItsDiskIsMountedAgain:Interrupted.WithoutBirthTimesAMarkNamesItsFolderByItsHandle")
add_dependencies(tffetch_interrupted_tests tffetch_step_peer tffetch_db_peer)
if(TARGET accessext)
  add_dependencies(tffetch_interrupted_tests accessext)
endif()
