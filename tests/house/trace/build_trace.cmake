# SPDX-License-Identifier: MIT
# The trace build of the program, in a tree of its own inside the build
# tree (cmake -P, with SOURCE, BINARY, CXX and WERROR given): configured
# once, then brought up to date at each test run.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DCMAKE_CXX_COMPILER=${CXX} -DTOLB_TRACE_CALLS=ON -DTOLB_BUILD_TESTS=OFF
          -DTOLB_WARNINGS_AS_ERRORS=${WERROR}
  OUTPUT_QUIET RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the trace build could not be configured")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target tolb -j4
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the trace build failed:\n${log}")
endif()
