# The race totals by condition and the result totals: one process on one copy
# of the registered sample world with the statistics races (stats_env.h) and
# a few payout races of its own added.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_stats_totals_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/stats_totals_test.cpp
               LIBS tfcore tfworld tfrecwriter FIXTURES tfcore_world ONE_PROCESS TIMEOUT 900)
  target_compile_definitions(tfcore_stats_totals_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
