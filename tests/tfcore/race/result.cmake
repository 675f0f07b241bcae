# The result sheet and the odds: registered record files in new databases
# and the shared sample world, checked against the world's own market.
turfora_test(tfcore_race_result_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/result_odds_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/result_seiseki_test.cpp LIBS tfcore tfworld tfrecwriter FIXTURES tfcore_world)
target_compile_definitions(tfcore_race_result_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
target_include_directories(tfcore_race_result_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/sample)
