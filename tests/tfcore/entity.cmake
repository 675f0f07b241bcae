# Profiles, pedigrees, the ticket book and the income book: each case in a
# process of its own on its own copy of the sample world (the ticket table
# is the process's). A suite of another area adds its source to the list.
if(NOT TURFORA_ONLY OR "tools" IN_LIST TURFORA_ONLY)
  set(TFCORE_ENTITY_SOURCES
      money/bet_test.cpp
      money/money_test.cpp
      entities/blood_test.cpp)
  # The second program of the ticket book's crash test.
  add_executable(tfcore_bet_peer money/bet_peer.cpp)
  target_link_libraries(tfcore_bet_peer PRIVATE tfcore)
  turfora_test(tfcore_entity_tests SOURCES ${TFCORE_ENTITY_SOURCES} LIBS tfcore tfworld tfrecwriter
               FIXTURES tfcore_world)
  target_compile_definitions(tfcore_entity_tests PRIVATE TFCORE_WORLD="${TFCORE_WORLD}"
                             TFCORE_BET_PEER="$<TARGET_FILE:tfcore_bet_peer>")
  add_dependencies(tfcore_entity_tests tfcore_bet_peer)
endif()
