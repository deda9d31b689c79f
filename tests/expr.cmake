# Expression engine: name tables, compiler, evaluator, library, registry, scripts.
grapher_test(expr_test expr_test.cpp)
grapher_test(onp_test onp_test.cpp)
grapher_test(eval_test eval_test.cpp)
grapher_test(stdlib_test stdlib_test.cpp)
grapher_test(vr_test vr_test.cpp)
grapher_test(cfg_test cfg_test.cpp)
grapher_test(onp_diff_test onp_diff_test.cpp)
grapher_test(eval_diff_test eval_diff_test.cpp)
