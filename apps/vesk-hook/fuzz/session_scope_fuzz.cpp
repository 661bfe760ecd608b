// Fuzzes the hook's reading of its JSON object: no crash, no hang; a scope names a session or a
// folder, and its agent.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk_hook/hook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto scope = vesk_hook::session_scope(text);
  if (scope && ((!scope->session_id && !scope->cwd) || !scope->agent)) __builtin_trap();
  return 0;
}
