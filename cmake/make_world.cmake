# Makes a test suite's sample world with tools/sample's generator, once per
# build of the generator: a world newer than tfsample is kept.
#   -DTFSAMPLE=<generator> -DOUT=<folder> "-DARGS=<generator arguments>"
if(EXISTS ${OUT}/done AND ${OUT}/done IS_NEWER_THAN ${TFSAMPLE})
  return()
endif()
file(REMOVE_RECURSE ${OUT})
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${TFSAMPLE} ${args} --out ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tfsample failed: ${rc}")
endif()
file(TOUCH ${OUT}/done)
