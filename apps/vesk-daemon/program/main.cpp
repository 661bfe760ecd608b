// The daemon's entry point: everything it does lives in the library half.
#include "vesk_daemon/entry.h"

int main(int argc, char** argv) { return vesk_daemon::main(argc, argv); }
