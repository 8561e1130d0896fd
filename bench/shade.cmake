# The per-vertex shading pass: both meshes at the highest detail, both lighting pairs.
if(TARGET render)
  orvan_add_bench(shade_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shade_bench.cpp LIBS render)
  # The bench counts allocations with its own operator new over malloc; GCC cannot see
  # that the matching operator delete frees with free.
  target_compile_options(shade_bench PRIVATE -Wno-mismatched-new-delete)
endif()
