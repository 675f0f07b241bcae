# Race rows and day objects: one process on one copy of the registered
# sample world (the data context is opened once; a case that changes the
# database puts the file back afterwards). The world model (tfworld, through
# world_model.h) gives the payouts the rows must show.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_context_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/day_test.cpp
               LIBS tfcore tfworld tfrecwriter FIXTURES tfcore_world ONE_PROCESS TIMEOUT 600)
  target_compile_definitions(tfcore_context_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
