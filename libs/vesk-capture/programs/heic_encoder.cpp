// vesk-heic-encoder: writes HEIC files for the program that started it, over the socket it was
// given as standard input, until that program closes it.

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "vesk_capture/encode_heic_helper.h"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const auto served = vesk_capture::encode::imp::serve_heic_requests(STDIN_FILENO);
  if (served) return 0;
  std::fprintf(stderr, "vesk-heic-encoder: %s\n", served.error().text().c_str());
  return 1;
}
