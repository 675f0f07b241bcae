# The other-name and dam-sire pick lists: one process on one copy of the
# sample world with breeding places added to its code table.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_search_names_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_names_test.cpp
               LIBS tfcore FIXTURES tfcore_world ONE_PROCESS)
  target_compile_definitions(tfcore_search_names_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
  if(TARGET accessext)
    add_dependencies(tfcore_search_names_tests accessext)
  endif()
endif()
