# The video benchmark: headless runs with and without --video at each size. make bench
# runs bench/video_bench.
if(TARGET platform)
  add_custom_command(
    OUTPUT ${ORVAN_RUN_DIR}/bench/video_bench
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/video_bench.sh
            ${ORVAN_RUN_DIR}/bench/video_bench
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/video_bench.sh)
  add_custom_target(video_bench ALL DEPENDS ${ORVAN_RUN_DIR}/bench/video_bench orvan)
endif()
