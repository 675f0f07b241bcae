# The theory engine's trainer and sire factors (the tally table's rows,
# the items written apart and their loaders) on a hand-made race world.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_factor_stable_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_factor_stable_test.cpp
               LIBS tfcore turfora_theory_race tflogic GUI)
endif()

# The same items on every race of the sample season's last day, against the
# world model.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_factor_stable_sample_tests SOURCES
               ${CMAKE_CURRENT_LIST_DIR}/theory_factor_stable_sample_test.cpp LIBS tfcore tfworld turfora_theory_race
               FIXTURES tfcore_world TIMEOUT 600)
  target_compile_definitions(tfcore_theory_factor_stable_sample_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
