# Runtime services: memory manager, timer, protected-mode start-up and the call gate.
grapher_test(mem_test OPTIMISED mem_test.cpp)
grapher_test(timer_test timer_test.cpp)
grapher_test(stub32_test stub32_test.cpp)

# Two headless runs of the real binary with one key script give identical frames.
if(TARGET grapher AND TARGET grapher_assets)
  add_test(NAME e2e_same_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_same_run.sh
           $<TARGET_FILE:grapher> ${GRAPHER_RUN_DIR})
  set_tests_properties(e2e_same_run PROPERTIES LABELS e2e)
endif()
