// Switching the agent context on or off, and showing the stored switch.
#include <fmt/format.h>

#include <algorithm>

#include "cli/delivery/open_databases.h"
#include "vesk_base/try.h"
#include "vesk_daemon/cli/delivery_commands.h"
#include "vesk_daemon/cli/write_through.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/keychain_wait.h"

namespace vesk_daemon::cli::commands {
namespace {

bool given(std::span<const std::string> arguments, std::string_view option) {
  return std::ranges::find(arguments, option) != arguments.end();
}

std::string_view on_off(bool on) { return on ? "on" : "off"; }

}  // namespace

Result<void> handle_inject_command(std::span<const std::string> arguments) {
  const std::int64_t now = now_ms();
  if (given(arguments, "--status") || arguments.size() < 2) {
    // The stored switch, never the daemon's word: an unreachable daemon looks the same as off.
    auto store = VESK_TRY(open_main_readonly());
    const bool on = VESK_TRY(store.injection_enabled());
    fmt::print(
        "injection: {}\n(a session with no injection is not proof of \"off\": an unreachable daemon looks the same. "
        "The menu bar is the authority.)\n",
        on_off(on));
    return {};
  }
  bool on = false;
  if (given(arguments, "--off")) {
    on = false;
  } else if (given(arguments, "--on")) {
    on = true;
  } else {
    return std::unexpected(Error("usage: veskd inject [--on | --off | --status]"));
  }
  vesk_server::proto::Request::SetInjection request;
  request.enabled = on;
  VESK_TRY(write_through_or_directly(request, [&]() -> Result<void> {
    const auto path = VESK_TRY(vesk_store::Store::default_path());
    const auto key = VESK_TRY(fetch_named_key_waiting_for_wake("vesk.store.user", path));
    auto store = VESK_TRY(vesk_store::Store::open_default(key, now));
    VESK_TRY(store.config_set("injection.enabled", on ? "true" : "false", now));
    return {};
  }));
  fmt::print("injection: {}{}\n", on_off(on),
             on ? ""
                : "\nThe MCP pull surface stays registered and answerable. What is lost is the line telling the agent "
                  "that search_memory exists, which rides on the injection.");
  return {};
}

}  // namespace vesk_daemon::cli::commands
