// Start-up of the two databases, from the main key to the repairs after an unclean stop.
#include "startup/open_stores.h"

#include <fmt/format.h>

#include "startup/installation_identity.h"
#include "startup/repair.h"
#include "vesk_answer/hosted/claim_fingerprint.h"
#include "vesk_base/try.h"
#include "vesk_daemon/claim_redaction.h"
#include "vesk_daemon/keychain_wait.h"
#include "vesk_daemon/status_line.h"
#include "vesk_store/fsprivacy.h"
#include "vesk_store/migrate.h"
#include "vesk_store/uninstall/names.h"

namespace vesk_daemon {

namespace {

// Stored claim feedback made safe and searchable again, in case an earlier release stored it
// before the redaction or the fingerprint existed.
Result<void> tidy_claim_feedback(vesk_store::Store& store) {
  const auto scrubbed = VESK_TRY(
      store.scrub_claim_feedback([](std::string_view text) { return redact_claim_for_storage(text); }));
  if (scrubbed != 0) status_line(fmt::format("scrubbed {} historical claim feedback row(s)", scrubbed));
  const auto indexed = VESK_TRY(store.index_claim_feedback(
      [](std::string_view text) { return vesk_answer::hosted::claim_fingerprint(text); }));
  if (indexed != 0) status_line(fmt::format("indexed {} historical claim feedback row(s)", indexed));
  return {};
}

}  // namespace

Result<OpenedStores> open_stores(std::int64_t start_ms, const std::optional<std::filesystem::path>& home) {
  const auto main_path = VESK_TRY(vesk_store::Store::default_path());
  auto main_key = VESK_TRY(fetch_named_key_waiting_for_wake(kMainStoreKeyService, main_path));
  auto store = VESK_TRY(vesk_store::Store::open_default(main_key, start_ms));

  VESK_TRY(ensure_installation_identity(store, start_ms));

  const auto engine_path = VESK_TRY(vesk_engine_store::EngineStore::default_path());
  auto engine = VESK_TRY([&]() -> Result<vesk_engine_store::EngineStore> {
    auto engine_key = VESK_TRY(fetch_named_key_waiting_for_wake(vesk_engine_store::KEY_SERVICE, engine_path));
    return VESK_TRY(vesk_engine_store::EngineStore::open_default(engine_key));
  }());
  VESK_TRY(vesk_store::fsprivacy::harden_db(engine.path()));

  status_line(fmt::format("store {}", store.path().string()));

  VESK_TRY(tidy_claim_feedback(store));

  VESK_TRY(vesk_store::fsprivacy::prepare_frames_dir(store.frames_dir()));
  VESK_TRY(vesk_store::fsprivacy::harden_db(store.path()));

  if (home) {
    const auto log_dir = *home / vesk_store::uninstall::kLogDirs[0];
    if (auto hardened = vesk_store::fsprivacy::harden_log_dir(log_dir); !hardened) {
      status_line(fmt::format("could not harden the log directory: {}", Error(hardened.error()).text()));
    }
  }

  VESK_TRY(store.seed_builtin_blocklist(start_ms));
  const std::size_t defaults = VESK_TRY(vesk_store::migrate::ensure_half_life_defaults(store, start_ms));
  if (defaults != 0) status_line(fmt::format("{} decay policy default(s) added", defaults));
  auto rules = std::make_shared<const vesk_store::blocklist::Blocklist>(VESK_TRY(store.load_blocklist()));
  status_line(fmt::format("{} blocklist rule(s)", rules->rules().size()));

  VESK_TRY(repair_after_unclean_stop(store));

  return OpenedStores{std::move(main_key), std::move(store), std::move(engine), std::move(rules)};
}

}  // namespace vesk_daemon
