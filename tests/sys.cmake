# Runtime services: memory manager, timer, protected-mode start-up and the call gate.
grapher_test(mem_test mem_test.cpp)
grapher_test(timer_test timer_test.cpp)
grapher_test(stub32_test stub32_test.cpp)
