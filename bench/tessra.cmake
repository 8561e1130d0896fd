# Benchmarks of the software board: the program's own workloads at 1024 x 768.
orvan_add_bench(tessra_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tessra_bench.cpp LIBS device)
