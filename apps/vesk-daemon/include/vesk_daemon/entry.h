// The daemon program's entry: command words, dispatch and the exit status.
#pragma once

namespace vesk_daemon {

// Runs the program for its arguments and returns the process exit status.
int run(int argc, char** argv);

}  // namespace vesk_daemon
