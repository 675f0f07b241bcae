# Runners and race cards on the shared sample world, and on new databases
# filled with record-writer files for what the world lacks.
turfora_test(tfcore_race_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/racehorse_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/denma_test.cpp LIBS tfcore tfrecwriter FIXTURES tfcore_world)
target_compile_definitions(tfcore_race_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
