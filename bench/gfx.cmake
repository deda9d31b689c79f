# Graphics: the console-background blit, 8x8 text and Vid_Swap, each against memcpy.
add_executable(gfx_bench gfx_bench.cpp)
target_link_libraries(gfx_bench PRIVATE grapher_prog grapher_pc benchmark::benchmark)
