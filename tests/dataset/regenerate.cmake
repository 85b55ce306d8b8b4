# Runs make_dataset and compares its output with the committed data file.
# Arguments: GENERATOR, INPUT, OUTPUT, COMMITTED.
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${GENERATOR}" "${INPUT}" "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_dataset failed (${status})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${COMMITTED}"
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} differs from ${COMMITTED}; regenerate the committed file "
                      "with the target regenerate_dataset and review the change")
endif()
