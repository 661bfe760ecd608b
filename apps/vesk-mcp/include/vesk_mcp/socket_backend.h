#pragma once
// The backend the program uses: each call is one fresh connection to the control socket.

#include <filesystem>

#include "vesk_mcp/backend.h"

namespace vesk_mcp {

class SocketBackend final : public Backend {
 public:
  explicit SocketBackend(std::filesystem::path path) : path(std::move(path)) {}
  vesk_server::TransportResult<vesk_server::proto::Response> ask(vesk_server::proto::Request request) override;

  std::filesystem::path path;
};

}  // namespace vesk_mcp
