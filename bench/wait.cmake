# What the machine's waiting saves: grapher headless and its idle window, each against a peer.
add_executable(wait_bench wait_bench.cpp)
target_link_libraries(wait_bench PRIVATE grapher_prog grapher_pc)
target_compile_definitions(wait_bench PRIVATE GRAPHER_RUN_DIR="${GRAPHER_RUN_DIR}"
  GRAPHER_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(wait_bench grapher grapher_assets)
