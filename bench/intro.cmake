# The intro: one whole frame at one and two units, and the pen's work alone, at 800 x 600
# with the generated intro pictures.
if(TARGET intro)
  orvan_add_bench(intro_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/intro_bench.cpp LIBS intro)
endif()
