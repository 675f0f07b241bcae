# Horse, jockey, stable and sire rows and profiles on a copy of the sample
# world (each case in a process of its own, with its own user folder).
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_profile_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_test.cpp LIBS tfcore tfworld
               FIXTURES tfcore_world)
  target_compile_definitions(tfcore_profile_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
