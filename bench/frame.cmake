# The frame benchmark: the real renderFrame, headless, with the generated data files, over
# resolutions, render modes, unit counts, background modes, detail levels and meshes.
if(TARGET app)
  add_executable(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
  target_link_libraries(frame_bench PRIVATE app)
  set_target_properties(frame_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVAN_RUN_DIR}/bench)
  add_dependencies(frame_bench orvan_data)
endif()
