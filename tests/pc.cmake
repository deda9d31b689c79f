# The virtual PC behind the door.
grapher_test(pc_test pc_test.cpp)
