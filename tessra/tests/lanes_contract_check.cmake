# The lanes_contract test: compiles lanes_contract_stub.cpp (syntax only) and passes when the
# compiler refuses it with the contract's message and a note naming each name the stub
# leaves out or gives the wrong type.
# cmake -DCOMPILER=... -DSOURCE_DIR=... -DSTUB=... -P lanes_contract_check.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${COMPILER} -std=c++20 -fsyntax-only -flax-vector-conversions -I${SOURCE_DIR} ${STUB}
  RESULT_VARIABLE status
  ERROR_VARIABLE output
  OUTPUT_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "the stub target compiled: the lanes contract did not stop it")
endif()
string(REGEX MATCH "error: [^\n]*" first "${output}")
if(NOT first MATCHES "this target lacks names the lanes stages need")
  message(FATAL_ERROR "the first error is not the lanes contract's:\n${output}")
endif()
foreach(expected "gather\\(bytes, i\\)[^\n]* is invalid"
        "levelTable\\(tex\\)[^\n]* is invalid" "levelBase\\(levels, i\\)[^\n]* is invalid"
        "ditherThresholds\\(i, i\\)[^\n]* does not satisfy return-type-requirement")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "the compiler's report lacks \"${expected}\":\n${output}")
  endif()
endforeach()
