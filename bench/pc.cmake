# The virtual PC: the door's frame copies, byte accesses and tick reads against plain memory.
add_executable(pc_bench pc_bench.cpp)
target_link_libraries(pc_bench PRIVATE grapher_pc benchmark::benchmark)
