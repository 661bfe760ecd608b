#pragma once
// A backend that records the requests it is asked and answers from a script; reply builders, and
// the text of a tool's result.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk_mcp/backend.h"

namespace vesk_mcp_test {

namespace proto = vesk_server::proto;

class ScriptedBackend final : public vesk_mcp::Backend {
 public:
  using Reply = vesk_server::TransportResult<proto::Response>;

  explicit ScriptedBackend(Reply reply = proto::Response::ok("unused")) : reply_(std::move(reply)) {}

  Reply ask(proto::Request request) override {
    sent.push_back(request.serialize());
    return reply_;
  }

  std::vector<std::string> sent;

 private:
  Reply reply_;
};

inline proto::RankedNode ranked(std::int64_t id, std::string type, std::string label, bool matched,
                                std::uint64_t sources, bool truncated) {
  proto::RankedNode n;
  n.node_id = id;
  n.node_type = std::move(type);
  n.label = std::move(label);
  n.matched_label = matched;
  n.sources = sources;
  n.sources_truncated = truncated;
  return n;
}

inline vesk_server::TransportError unreachable() {
  return vesk_server::TransportError::from_errno(ECONNREFUSED, "connect");
}

// The text of a tools/call result's first content block.
inline std::string text_of(const nlohmann::json& result) {
  return result.at("content").at(0).at("text").get<std::string>();
}

}  // namespace vesk_mcp_test
