# The window as a person feels it: key-to-screen delay and the program's processor use in
# a window of its own Xvfb with a window manager. make bench runs bench/latency_bench.
if(TARGET platform AND X11_Xtst_FOUND AND X11_Xext_FOUND)
  add_executable(key_latency ${CMAKE_CURRENT_LIST_DIR}/key_latency.cpp)
  target_link_libraries(key_latency PRIVATE X11::X11 X11::Xext X11::Xtst)
  set_target_properties(key_latency PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVAN_RUN_DIR}/bench)
  # bench_x_server (window.cmake): the X server start it shares with window_bench.
  orvan_bench_script(latency_bench latency_bench.sh DEPENDS key_latency orvan bench_x_server)
endif()
