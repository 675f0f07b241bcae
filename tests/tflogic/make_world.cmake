# Makes the tflogic tests' sample world, once per build of the generator: a
# world newer than tfsample is kept.
if(EXISTS ${OUT}/done AND ${OUT}/done IS_NEWER_THAN ${TFSAMPLE})
  return()
endif()
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${TFSAMPLE} --seed 1 --weekends 1 --places 1 --out ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tfsample failed: ${rc}")
endif()
file(TOUCH ${OUT}/done)
