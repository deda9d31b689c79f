# docs/: the maintainer's map against the tree, so its file and function names cannot rot.
grapher_test(internals_doc_test internals_doc_test.cpp)
# The user's manual and the manual page against the name table: every name is documented.
grapher_test(library_doc_test library_doc_test.cpp TIMEOUT 60)
# The key names of scripts against --help, the user's manual and the manual page.
grapher_test(keynames_doc_test keynames_doc_test.cpp TIMEOUT 60)
target_link_libraries(keynames_doc_test PRIVATE grapher_host)
