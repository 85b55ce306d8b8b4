# Runs make_forms and compares what it writes with the committed tables.
# Arguments: GENERATOR, FORMS, PAIRS, OUTPUT, COMMITTED.
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${GENERATOR}" "${FORMS}" "${PAIRS}" "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_forms failed (${status})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${COMMITTED}" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} differs from ${COMMITTED}; regenerate the committed file with the target "
                      "regenerate_forms and review the change")
endif()
