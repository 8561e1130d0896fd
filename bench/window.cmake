# The windowed benchmark: the real program in a window of its own Xvfb, beside the present
# floor of the same server (present_floor). make bench runs bench/window_bench.
if(TARGET platform)
  add_executable(present_floor ${CMAKE_CURRENT_LIST_DIR}/present_floor.cpp)
  target_link_libraries(present_floor PRIVATE platform tessra)
  set_target_properties(present_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVAN_RUN_DIR}/bench)
  # The script is copied at build time (an executable file keeps its mode).
  add_custom_command(
    OUTPUT ${ORVAN_RUN_DIR}/bench/window_bench
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/window_bench.sh
            ${ORVAN_RUN_DIR}/bench/window_bench
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window_bench.sh)
  # The X server start the windowed benchmarks share (sourced beside them).
  add_custom_command(
    OUTPUT ${ORVAN_RUN_DIR}/bench/x_server.sh
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/x_server.sh
            ${ORVAN_RUN_DIR}/bench/x_server.sh
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/x_server.sh)
  add_custom_target(bench_x_server ALL DEPENDS ${ORVAN_RUN_DIR}/bench/x_server.sh)
  add_custom_target(window_bench ALL DEPENDS ${ORVAN_RUN_DIR}/bench/window_bench present_floor orvan
                                             bench_x_server)
endif()
