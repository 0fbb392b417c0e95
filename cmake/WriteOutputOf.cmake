# Runs PROGRAM and writes its standard output to OUT, only when the program
# succeeds (cmake -DPROGRAM=... -DOUT=... -P WriteOutputOf.cmake), so that a
# failed run leaves the committed file as it was.
execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${OUT}.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "${PROGRAM} failed (${status}); ${OUT} is unchanged")
endif()
file(RENAME ${OUT}.new ${OUT})
