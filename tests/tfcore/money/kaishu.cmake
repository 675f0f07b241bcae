# The return-rate back-test with the real theory engine on the sample world,
# and the past runs it shares over its races.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  turfora_test(tfcore_kaishu_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/kaishu_test.cpp LIBS tfcore tfworld
               FIXTURES tfcore_world TIMEOUT 600)
  target_compile_definitions(tfcore_kaishu_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}")
endif()
