#pragma once
// The one token estimate of the system: every budget of the agent context is counted in it.

#include <cstdint>
#include <string_view>

namespace vesk_graph::inject {

// Characters outside ASCII one token each, ASCII characters four to a token rounded up.
std::uint64_t estimate_tokens(std::string_view text) noexcept;

}  // namespace vesk_graph::inject
