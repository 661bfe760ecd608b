// A client-shaped program linked with the protocol alone: its link must carry no database,
// display or desktop-service library (checked by CTest with nm and ldd).
#include <cstdio>

#include "vesk_proto/client.h"
#include "vesk_proto/request.h"
#include "vesk_proto/socket_path.h"

int main(int argc, char** argv) {
  auto path = vesk_server::default_socket_path();
  auto request = vesk_server::proto::Request::deserialize(argc > 1 ? argv[1] : "{\"op\":\"hello\"}");
  std::printf("%d %d\n", path.has_value(), request.has_value());
  return 0;
}
