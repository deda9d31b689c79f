// main.cpp -- the grapher executable: the host's process entry around the program's main.

#include "app/main.h"
#include "grapher_version.h"
#include "host/host.h"

int main(int argc, char **argv) {
    return host::Host_Run(argc, argv, grapher::main, "grapher " GRAPHER_VERSION_TEXT);
}
