# The window's scaled present: a 5:6:5 frame converted and scaled into 32-bit pixels.
if(TARGET platform)
  orvan_add_bench(scale_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scale_bench.cpp LIBS platform)
endif()
