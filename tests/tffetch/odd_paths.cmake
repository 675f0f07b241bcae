# Databases under folders with odd names and under too long a path, made by
# the first registration and opened by the data context of the other programs.
turfora_test(tffetch_odd_paths_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/odd_paths_test.cpp
             LIBS tffetchlib tfrecwriter pf_lha tfcore GUI)
if(TARGET accessext)
  add_dependencies(tffetch_odd_paths_tests accessext)
endif()
