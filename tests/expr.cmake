# Expression engine: name tables, compiler, evaluator, library, registry, scripts.
grapher_test(expr_test expr_test.cpp)
grapher_test(onp_test onp_test.cpp)
grapher_test(eval_test eval_test.cpp)
grapher_test(stdlib_test stdlib_test.cpp)
grapher_test(vr_test vr_test.cpp)
grapher_test(cfg_test cfg_test.cpp)
grapher_test(onp_diff_test onp_diff_test.cpp)
grapher_test(eval_diff_test eval_diff_test.cpp)
grapher_test(eval_keep_test eval_keep_test.cpp TIMEOUT 300)

# What onp_diff_test and eval_diff_test compare the engine with: tests/data/expr_diff/, written
# once by the previous compiler and evaluator in make_cases.cpp there.  Built only on demand:
#   ninja -C build expr_diff_cases && build/bin/expr_diff_cases tests/data/expr_diff
add_executable(expr_diff_cases EXCLUDE_FROM_ALL data/expr_diff/make_cases.cpp)
target_link_libraries(expr_diff_cases PRIVATE grapher_prog grapher_pc)
