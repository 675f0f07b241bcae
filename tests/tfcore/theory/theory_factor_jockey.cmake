# The theory engine's jockey factors (the rides loader, the tally rows and
# the finish ratio) on the hand-made race world, with the window layer
# offscreen for the progress texts the loader's queries relay.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_factor_jockey_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_factor_jockey_test.cpp
               LIBS tfcore turfora_theory_race GUI)
endif()

# The same items on every race of the sample season's last day.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_factor_jockey_sample_tests SOURCES
               ${CMAKE_CURRENT_LIST_DIR}/theory_factor_jockey_sample_test.cpp LIBS tfcore tfworld turfora_theory_race
               FIXTURES tfcore_world TIMEOUT 600)
  target_compile_definitions(tfcore_theory_factor_jockey_sample_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
