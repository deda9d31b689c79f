# The development tools, run end to end as real binaries in temporary directories.
foreach(tool arcmake sheetpack glyphbake asmsplit mkempty)
  if(TARGET ${tool} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${tool}_test.cpp)
    grapher_test(${tool}_test ${tool}_test.cpp)
    add_dependencies(${tool}_test ${tool})
  endif()
endforeach()
# The tools' command lines: -h, --version and refused arguments, which touch no file.
if(TARGET arcmake AND TARGET ROMGLYPH)
  grapher_test(tools_args_test TIMEOUT 120 tools_args_test.cpp)
  add_dependencies(tools_args_test arcmake sheetpack glyphbake asmsplit ROMGLYPH mkempty)
endif()
# The tools under faults: random kills while replacing an output, a file-size limit, a full
# tmpfs, a capped address space, closed and broken standard output, --help and --version.
if(TARGET arcmake AND TARGET ROMGLYPH)
  # Its fault loops run the tools hundreds of times: started first, they end with the rest.
  grapher_test(tools_faults_test COST 10 tools_faults_test.cpp)
  add_dependencies(tools_faults_test arcmake sheetpack glyphbake asmsplit ROMGLYPH mkempty)
endif()
