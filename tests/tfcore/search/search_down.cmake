# The drill-down searches: one process on one copy of the sample world.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_search_down_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_down_test.cpp
               LIBS tfcore FIXTURES tfcore_world ONE_PROCESS)
  target_compile_definitions(tfcore_search_down_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
