// Fuzzes the reading of a coding agent's settings file as the installer, the uninstaller and the
// doctor use it. No crash, no escaping exception; a document the installer accepts takes the hook
// entry once, and what it writes back reads again with exactly one entry of the system's own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/install.h"

namespace {

using namespace vesk_daemon::cli;

std::size_t own_entries(const nlohmann::json& document) {
  const nlohmann::json& session_start = document.at("hooks").at("SessionStart");
  std::size_t own = 0;
  for (const auto& element : session_start) own += is_own_hook_entry(element) ? 1 : 0;
  return own;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = parse_settings(text);
  if (!document) return 0;
  auto with_hook = install::with_hook_entry(std::move(*document), "/opt/vesk/bin/vesk-hook");
  if (!with_hook) return 0;
  const auto written = parse_settings(settings_text(*with_hook));
  if (!written || *written != *with_hook || own_entries(*written) != 1) __builtin_trap();
  return 0;
}
