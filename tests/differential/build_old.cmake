# Builds the program of commit COMMIT of the repository SOURCE_DIR in WORK_DIR,
# reading its template file as ./DataSet.dat, with the compiler CXX:
#   cmake -DSOURCE_DIR=... -DCOMMIT=... -DWORK_DIR=... -DCXX=... -P build_old.cmake
# The program is WORK_DIR/build/src/strandor. A build of the same commit that
# is already there is kept.
foreach(var SOURCE_DIR COMMIT WORK_DIR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_old.cmake needs -D${var}=...")
  endif()
endforeach()

find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "git is needed to take commit ${COMMIT} out of ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify --quiet "${COMMIT}^{commit}"
                OUTPUT_VARIABLE full OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found)
if(NOT found EQUAL 0)
  message(FATAL_ERROR
    "Commit ${COMMIT} is not in the history of ${SOURCE_DIR}: the differential test compares the program "
    "against the one built from that commit, so it needs the repository's full history "
    "(for a shallow clone: git fetch --unshallow).")
endif()

set(program ${WORK_DIR}/build/src/strandor)
set(stamp ${WORK_DIR}/built-from)
if(EXISTS ${program} AND EXISTS ${stamp})
  file(READ ${stamp} built)
  if(built STREQUAL "${full} ${CXX}")
    message(STATUS "the program of ${COMMIT} is built: ${program}")
    return()
  endif()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar -o ${WORK_DIR}/source.tar ${full}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "git archive of ${COMMIT} failed")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/source)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/source.tar WORKING_DIRECTORY ${WORK_DIR}/source
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "unpacking ${COMMIT} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/source -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=Release
                        -DCMAKE_CXX_COMPILER=${CXX} -DSTRANDOR_BUILD_TESTS=OFF
                        -DSTRANDOR_DATASET:STRING=./DataSet.dat
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the program of ${COMMIT} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target strandor -j2 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the program of ${COMMIT} failed")
endif()
file(WRITE ${stamp} "${full} ${CXX}")
