# The windowed benchmark: the real program in a window of its own Xvfb, beside the present
# floor of the same server (present_floor). make bench runs bench/window_bench.
if(TARGET platform)
  add_executable(present_floor ${CMAKE_CURRENT_LIST_DIR}/present_floor.cpp)
  target_link_libraries(present_floor PRIVATE platform tessra)
  set_target_properties(present_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVAN_RUN_DIR}/bench)
  # The X server start the windowed benchmarks share (sourced beside them).
  orvan_bench_script(bench_x_server x_server.sh AS x_server.sh)
  orvan_bench_script(window_bench window_bench.sh DEPENDS present_floor orvan bench_x_server)
endif()
