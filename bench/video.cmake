# The video benchmark: headless runs with and without --video at each size. make bench
# runs bench/video_bench.
if(TARGET platform)
  orvan_bench_script(video_bench video_bench.sh DEPENDS orvan)
endif()
