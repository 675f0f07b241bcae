# The theory engine's core: the item catalogue and theories, the theory
# store on a user database of each test's own, the evaluator on the
# hand-made race fixture, and the time factors (items 1 to 6).
turfora_test(tfcore_theory_catalogue_tests SOURCES theory_catalogue_test.cpp LIBS tfcore)

# The hand-made race world (tests/support/theory_race.h); the factor tests
# of later items build on it too.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  if(NOT TARGET turfora_theory_race)
    add_library(turfora_theory_race STATIC ${PROJECT_SOURCE_DIR}/tests/support/theory_race.cpp)
    target_include_directories(turfora_theory_race PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(turfora_theory_race PUBLIC tfrecwriter tfstore pf_win)
    target_compile_definitions(turfora_theory_race PRIVATE TURFORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  endif()
  turfora_test(tfcore_theory_eval_tests SOURCES theory_eval_test.cpp LIBS tfcore turfora_theory_race)
endif()

# A day of the sample season: items 1 to 6, bets and hits.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_day_tests SOURCES theory_day_test.cpp LIBS tfcore tfworld
               FIXTURES tfcore_world TIMEOUT 600)
  target_compile_definitions(tfcore_theory_day_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
