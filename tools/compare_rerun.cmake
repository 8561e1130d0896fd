# compare_rerun.cmake: runs the asset generator again into SCRATCH and compares every
# file with the one in DATA_DIR.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orvan_assets failed: ${status}")
endif()
file(GLOB written RELATIVE ${SCRATCH} ${SCRATCH}/*.dat)
list(LENGTH written count)
if(NOT count EQUAL 12)
  message(FATAL_ERROR "expected 12 files, the generator wrote ${count}")
endif()
foreach(name ${written})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name} ${DATA_DIR}/${name}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name} differs between two runs")
  endif()
endforeach()
