# docs/: the maintainer's map against the tree, so its file and function names cannot rot.
grapher_test(internals_doc_test internals_doc_test.cpp)
# The host options' documents against their one table (host/optiontable.cpp): fails when
# README.md, docs/manual.md or docs/man/grapher.1 is out of date, printing the command that
# brings them up to date; and optdoc itself on copies of them.
if(TARGET optdoc)
  add_test(NAME optdoc_check COMMAND optdoc --check ${CMAKE_SOURCE_DIR})
  add_test(NAME optdoc_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/optdoc.sh $<TARGET_FILE:optdoc>
           ${CMAKE_SOURCE_DIR})
  set_tests_properties(optdoc_check optdoc_e2e PROPERTIES LABELS docs TIMEOUT 60)
endif()
