# docs/: the maintainer's map against the tree, so its file and function names cannot rot.
grapher_test(internals_doc_test internals_doc_test.cpp)
