# The demonstration's drawing: pass composition per mode and unit count, overlays and the
# console, at 1024 x 768 with the generated data files.
if(TARGET render AND TARGET console)
  orvan_add_bench(draw_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_bench.cpp
                  LIBS render console)
endif()
