# The theory engine's item factors of the horse's own runs (the tally table
# and the items written apart) on the hand-made race world.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_factor_horse_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_factor_horse_test.cpp
               LIBS tfcore turfora_theory_race)
endif()

# The same items on every race of the sample season's last day.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_factor_sample_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_factor_sample_test.cpp
               LIBS tfcore tfworld FIXTURES tfcore_world TIMEOUT 600)
  target_compile_definitions(tfcore_theory_factor_sample_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
