// Compact JSON text with sorted members.
#include "vesk_mcp/json_text.h"

namespace vesk_mcp {

std::string json_text(const nlohmann::json& value) {
  // Every string the bridge writes is valid UTF-8 (input lines are checked before parsing).
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace vesk_mcp
