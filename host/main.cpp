// main.cpp -- the grapher executable: the host's process entry around the program's main.

#include "app/main.h"
#include "common/procio.h"
#include "grapher_version.h"
#include "host/host.h"

int main(int argc, char **argv) {
    // Before anything opens a file: no data file can become stdout, and a reader that went
    // away or a file-size limit is a failed write, not the end of the process.
    common::Proc_SetUpStdio();
    // Just above what the loader needs (more with every symbol bound at start-up) the C++
    // runtime may have found no room for the reserve it throws std::bad_alloc from, and the
    // first failed allocation would end in std::terminate: one line and status 1 instead.
    if (!common::Proc_HaveMemory("grapher")) return 1;
    return host::Host_Run(argc, argv, grapher::main, "grapher " GRAPHER_VERSION_TEXT);
}
