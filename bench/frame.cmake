# Whole frames of the program against the floor of its per-column evaluation and the copy.
add_executable(frame_bench frame_bench.cpp)
target_link_libraries(frame_bench PRIVATE grapher_prog grapher_pc benchmark::benchmark)
target_compile_definitions(frame_bench PRIVATE GRAPHER_RUN_DIR="${GRAPHER_RUN_DIR}")
add_dependencies(frame_bench grapher_assets)
