# Search and statistics objects: one process on one copy of the registered
# sample world with hand-made races added (stats_env.h). Each suite's source
# goes into this list.
set(TFCORE_STATS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/search_detail_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/search_race_test.cpp)
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_stats_tests SOURCES ${TFCORE_STATS_SOURCES}
               LIBS tfcore tfworld tfrecwriter FIXTURES tfcore_world ONE_PROCESS TIMEOUT 900)
  target_compile_definitions(tfcore_stats_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
if(TARGET tfcore_stats_tests AND TARGET accessext)
  add_dependencies(tfcore_stats_tests accessext)
endif()
