# The theory engine's factors of the race's own data (marks, odds, ratings,
# user marks) and the index factors, on a hand-made race world.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_factor_mark_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_factor_mark_test.cpp
               LIBS tfcore turfora_theory_race)
endif()
