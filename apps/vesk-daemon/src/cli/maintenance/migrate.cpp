// Accepting a changed migration ladder once the store's schema is shown to match it.
#include <fmt/format.h>

#include <algorithm>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/maintenance_commands.h"
#include "vesk_daemon/cli/write_through.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"
#include "vesk_store/migrate.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {

Result<void> handle_migrate_command(std::span<const std::string> arguments) {
  // Without the flag only the usage text is printed and success returned; neither the key nor the
  // store is touched.
  if (std::ranges::find(arguments, "--accept-ladder") == arguments.end()) {
    fmt::print(
        "usage: veskd migrate --accept-ladder\n\n"
        "Verifies this store's schema against the migration ladder and, if\n"
        "they match, re-records the ladder fingerprint. Run it when the\n"
        "daemon refuses to start with \"migration ladder changed\".\n\n"
        "Nothing is written unless the schema verifies.\n");
    return {};
  }
  // Failures fetching the key or resolving the default path return before write_directly is
  // entered.
  const auto key = VESK_TRY(vesk_store::key::SqlKey::fetch_or_create("vesk.store.user"));
  const auto path = VESK_TRY(vesk_store::Store::default_path());
  return write_directly([&]() -> Result<void> {
    // A raw connection: the ladder is not run, so the old fingerprint does not stop the open.
    auto connection = VESK_TRY(vesk_store::conn::open_writer(path, key));
    // The outcome is either Rebaselined, with the previous and newly recorded fingerprints, or
    // taken below as Diverged; std::get there throws if it holds anything else.
    const auto outcome = VESK_TRY(vesk_store::migrate::rebaseline(connection));
    if (const auto* done = std::get_if<vesk_store::migrate::Rebaselined>(&outcome)) {
      fmt::print("  stored {} → {}\n", done->previous, done->recorded);
      fmt::print("  schema verified against the ladder; fingerprint updated.\n");
      return {};
    }
    // The divergent lines are printed one by one, then an error is returned so the command ends in
    // failure although its output explains why.
    fmt::print("  the schema does NOT match the ladder. Nothing was written.\n");
    for (const auto& line : std::get<vesk_store::migrate::Diverged>(outcome).lines) fmt::print("    {}\n", line);
    return std::unexpected(Error("schema diverged from the migration ladder"));
  });
}

}  // namespace vesk_daemon::cli::commands
