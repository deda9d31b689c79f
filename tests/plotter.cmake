# Tests of the keyboard, the console and its commands, the plot, and the whole program.
grapher_test(key_test key_test.cpp)
grapher_test(console_test console_test.cpp)
grapher_test(concmd_test concmd_test.cpp)
grapher_test(plot_test plot_test.cpp)
grapher_test(loop_test loop_test.cpp)
