# The tally row, the race totals and the race card's statistics: case tables
# over hand-made runs and history rows, and one race card's histories of the
# sample world against what SQL finds.
turfora_test(tfcore_race_total_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/race_total_test.cpp LIBS tfcore
             FIXTURES tfcore_world)
target_compile_definitions(tfcore_race_total_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
