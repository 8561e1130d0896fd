# The window as a person feels it: key-to-screen delay and the program's processor use in
# a window of its own Xvfb with a window manager. make bench runs bench/latency_bench.
if(TARGET platform AND X11_Xtst_FOUND AND X11_Xext_FOUND)
  add_executable(key_latency ${CMAKE_CURRENT_LIST_DIR}/key_latency.cpp)
  target_link_libraries(key_latency PRIVATE X11::X11 X11::Xext X11::Xtst)
  set_target_properties(key_latency PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVAN_RUN_DIR}/bench)
  add_custom_command(
    OUTPUT ${ORVAN_RUN_DIR}/bench/latency_bench
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/latency_bench.sh
            ${ORVAN_RUN_DIR}/bench/latency_bench
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/latency_bench.sh)
  # bench_x_server (window.cmake): the X server start it shares with window_bench.
  add_custom_target(latency_bench ALL DEPENDS ${ORVAN_RUN_DIR}/bench/latency_bench key_latency
                                              orvan bench_x_server)
endif()
