// Writing one reply as one line.

#include <string>

#include "vesk_proto/wire/send_all.h"
#include "vesk_server/server.h"

namespace vesk_server {

TransportResult<void> write_line(int socket_fd, const proto::Response& reply, std::chrono::milliseconds send_timeout) {
  std::string line;
  line.reserve(128);
  reply.serialize(line);
  line.push_back('\n');
  return detail::send_all_within(socket_fd, line, send_timeout);
}

}  // namespace vesk_server
