# Conversion of older record files and the registration of archives.
turfora_test(tffetch_convert_tests SOURCES convert_test.cpp LIBS tffetchlib tfrecwriter)
turfora_test(tffetch_register_tests SOURCES register_test.cpp LIBS tffetchlib tfrecwriter pf_lha)
if(TARGET tflogic_peer)
  add_dependencies(tffetch_register_tests tflogic_peer)
endif()
