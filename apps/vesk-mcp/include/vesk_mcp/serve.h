#pragma once
// The bridge's loop: lines from standard input dispatched one by one, replies to standard output.

#include "vesk_mcp/backend.h"

namespace vesk_mcp {

// Reads lines from `in`, writes replies to `out` and the one error line to `err`; returns the
// exit status (0 at end of input or when the output is closed, 1 on any other I/O error).
int serve(int in, int out, int err, Backend& backend);

// The program: finds the control socket once, then serves standard input and output.
int main();

}  // namespace vesk_mcp
