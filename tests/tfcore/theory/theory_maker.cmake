# The genetic theory builder and its data file: candidates, decoding and the
# generator alone; the search, judging and the file on copies of the sample
# world.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_theory_maker_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/theory_maker_test.cpp
               GUI LIBS tfcore tfworld FIXTURES tfcore_world TIMEOUT 600)
  target_compile_definitions(tfcore_theory_maker_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
