# common/: the shared output writer, in-process.
grapher_test(outfile_test outfile_test.cpp)
