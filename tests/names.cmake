# The source tree itself: no identifier of ours in the spelling reserved to the compiler.
add_test(NAME reserved_names COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/reserved_names.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(reserved_names PROPERTIES LABELS unit)
