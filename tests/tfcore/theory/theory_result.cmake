# The theory result table: scoring and ranking, bets, and the hit check with
# its payout records.
turfora_test(tfcore_theory_score_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_score_test.cpp LIBS tfcore
             FIXTURES tfcore_world)
target_compile_definitions(tfcore_theory_score_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
turfora_test(tfcore_theory_bets_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_bets_test.cpp LIBS tfcore)
turfora_test(tfcore_theory_hits_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_hits_test.cpp LIBS tfcore
             FIXTURES tfcore_world)
target_compile_definitions(tfcore_theory_hits_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
