# Rows of the record of committed archives that name what no run recorded
# (files of the user's, links, the databases, a FIFO), and those it did.
turfora_test(tffetch_recorded_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorded_test.cpp
  LIBS tffetchlib tfrecwriter pf_lha ${SQLITE3_LIBRARY} GUI
  POWER_CUT "RecordedRows.AMoveTheDiskWillNotKeepLeavesItsRecordForTheNextRun")
