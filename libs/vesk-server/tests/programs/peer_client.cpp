// A tiny control-socket client for the trust tests: it connects once to the socket named by its
// argument, then sends each line read from standard input and prints the reply line it gets.
// The tests copy it into an install folder and run it from there or from where it was built.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
    return 2;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    return 1;
  }
  std::string pending;
  for (std::string line; std::getline(std::cin, line);) {
    line.push_back('\n');
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return 1;
    std::string::size_type nl;
    while ((nl = pending.find('\n')) == std::string::npos) {
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return 1;
      pending.append(buf, static_cast<std::size_t>(n));
    }
    std::cout << pending.substr(0, nl + 1) << std::flush;
    pending.erase(0, nl + 1);
  }
  return 0;
}
