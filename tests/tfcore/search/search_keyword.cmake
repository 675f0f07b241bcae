# Result days, graded-race names and keyword race searches.
# The result days on one copy of the registered sample world (with results
# added on the first and last day of a year); the race name and keyword
# searches on a hand-made database of record files. One process each: the
# query layer keeps the first data folder's databases for the process.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_search_seiseki_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_seiseki_test.cpp
               LIBS tfcore tfrecwriter FIXTURES tfcore_world ONE_PROCESS)
  target_compile_definitions(tfcore_search_seiseki_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
  turfora_test(tfcore_search_keyword_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_keyword_test.cpp
               LIBS tfcore turfora_theory_race ONE_PROCESS)
endif()
