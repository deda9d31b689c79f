# The development tools, run end to end as real binaries in temporary directories.
foreach(tool arcmake sheetpack glyphbake asmsplit mkempty)
  if(TARGET ${tool} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${tool}_test.cpp)
    grapher_test(${tool}_test ${tool}_test.cpp)
    add_dependencies(${tool}_test ${tool})
  endif()
endforeach()
