# The horse, jockey, sire and stable searches: their condition texts, and
# their results on one copy of the sample world against the tables.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_search_entity_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_entity_test.cpp
               LIBS tfcore FIXTURES tfcore_world ONE_PROCESS)
  target_compile_definitions(tfcore_search_entity_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
  if(TARGET accessext)
    add_dependencies(tfcore_search_entity_tests accessext)
  endif()
endif()
