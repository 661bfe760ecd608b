#pragma once
// Where the daemon's control socket lives.

#include <filesystem>

#include "vesk_proto/transport_error.h"

namespace vesk_server {

// `state/veskd.sock` in the data folder `Library/Application Support/vesk` under HOME; when only
// the earlier-name folder `qiv` exists there, `state/qivd.sock` in it. Computes the path only:
// creates nothing and does not look for a socket. Fails with "HOME is not set".
TransportResult<std::filesystem::path> default_socket_path();

}  // namespace vesk_server
