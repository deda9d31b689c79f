# The soak tests: the frame loop in-process and the real grapher binary on a long key script
# (GRAPHER_SOAK_FRAMES frames; scripts/soak.sh runs the full 100000).
grapher_test(soak_test soak_test.cpp)
add_dependencies(soak_test grapher grapher_assets)
