# The source tree itself: no function of the program, the machine or the host grows past
# 120 lines (scripts/longfuncs.py, which needs Python 3).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  add_test(NAME long_functions COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/longfuncs.sh ${CMAKE_SOURCE_DIR})
endif()

# No BMP header field is read or written by a bare offset in gfx/, common/ or tools/.
add_test(NAME bmp_fields COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bmp_fields.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(bmp_fields PROPERTIES TIMEOUT 60)

# Every source file is in the project's format (.clang-format, as Debian's clang-format 14
# lays it out).
add_test(NAME clang_format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/clang_format.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(clang_format PROPERTIES TIMEOUT 120)
