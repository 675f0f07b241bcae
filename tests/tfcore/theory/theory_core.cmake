# The theory engine's core: the item catalogue and theories, the theory
# store on a user database of each test's own, the evaluator on the
# hand-made race fixture, and the time factors (items 1 to 6).
turfora_test(tfcore_theory_catalogue_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_catalogue_test.cpp LIBS tfcore)

# The evaluator on the hand-made race world.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_eval_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_eval_test.cpp
               LIBS tfcore turfora_theory_race)
endif()

# A day of the sample season: items 1 to 6, bets and hits.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_day_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_day_test.cpp LIBS tfcore tfworld
               FIXTURES tfcore_world TIMEOUT 600)
  target_compile_definitions(tfcore_theory_day_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
