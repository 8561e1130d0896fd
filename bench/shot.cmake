# Writing headless shots: the tour's frames written again as PNG files.
if(TARGET platform)
  orvan_add_bench(shot_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shot_bench.cpp LIBS platform PNG::PNG)
endif()
