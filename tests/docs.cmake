# docs/: the maintainer's map against the tree, so its file and function names cannot rot.
grapher_test(internals_doc_test internals_doc_test.cpp)
# The user's manual and the manual page against the name table: every name is documented.
grapher_test(library_doc_test library_doc_test.cpp TIMEOUT 60)
