// The control socket's path, as the transport's error type.
#include "vesk_proto/socket_path.h"

#include "vesk_types/data_dir.h"

namespace vesk_server {

TransportResult<std::filesystem::path> default_socket_path() {
  auto path = vesk_types::socket_path();
  if (!path) return std::unexpected(TransportError::of(TransportError::Kind::not_found, path.error().message));
  return std::move(*path);
}

}  // namespace vesk_server
