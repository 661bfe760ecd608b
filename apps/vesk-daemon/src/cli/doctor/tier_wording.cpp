// The wording of a hosted tier in the report, from the daemon's tier list and the local facts.
#include <fmt/format.h>

#include "cli/doctor/report_parts.h"
#include "vesk_answer/hosted/config.h"
#include "vesk_daemon/answerer.h"
#include "vesk_store/config.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

namespace service = vesk_store::config::service;

// A missing key and a failed read both count as unfinished.
bool setup_unfinished(vesk_store::StoreReader& store) {
  const auto completed = store.config_get(vesk_store::config::kOnboardingCompletedAt);
  return !completed || !*completed;
}

LocalFacts LocalFacts::read() {
  LocalFacts facts;
  // Decided from the answer configuration before the store is opened, so this fact is set even
  // when the store cannot be opened.
  facts.answer_endpoint = !answer_config().url.empty();
  auto store = open_main_readonly();
  // When the store cannot be opened, setup_pending and every credential stay false.
  if (!store) return facts;
  facts.setup_pending = setup_unfinished(*store);
  facts.answers_credential = store->provider_credential(service::kServiceAccess).has_value();
  facts.embeddings_credential = store->provider_credential(service::kEmbedProvider).has_value();
  facts.relations_credential = store->provider_credential(service::kRelateProvider).has_value();
  return facts;
}

// The profile tier uses the relations credential. Any unknown tier name has no credential.
bool LocalFacts::credential_for(std::string_view tier) const {
  if (tier == kAnswersTier) return answers_credential;
  if (tier == kEmbeddingsTier) return embeddings_credential;
  if (tier == kRelationsTier || tier == kProfileTier) return relations_credential;
  return false;
}

// A linear search that returns the first entry with a matching name, or null when the daemon gave
// no tier list.
const vesk_server::proto::TierState* Tiers::find(std::string_view tier) const {
  if (!reported) return nullptr;
  for (const auto& state : *reported)
    if (state.name == tier) return &state;
  return nullptr;
}

bool Tiers::enabled_and_ready(std::string_view tier) const {
  const auto* state = find(tier);
  return state != nullptr && state->enabled && state->ready;
}

// The checks run in a fixed order: no report, then the answers tier's configuration, then pending
// setup, then off, on and ready, a credential set, and finally a missing credential. For example,
// embeddings enabled but not ready, with setup done and no embeddings credential, falls through to
// the message naming veskd embed-key.
std::string Tiers::line(std::string_view tier, std::string_view on_text) const {
  constexpr std::string_view kOff = "OFF (nothing leaves this machine)";
  const auto* state = find(tier);
  if (state == nullptr) return "unknown \u2014 the daemon did not answer";
  // A daemon without an answerer started up saying answer generation is unconfigured; finishing
  // setup would not change that, so what is missing is said before setup is.
  if (tier == kAnswersTier && state->enabled && !state->ready) {
    if (!local.answer_endpoint)
      return "unconfigured \u2014 no answer endpoint: set VESK_ANSWER_PROXY_URL (nothing leaves this machine)";
    return "on, but Vesk-managed service access is unavailable";
  }
  // While setup is pending, an enabled tier reads as held and a disabled one reads as OFF,
  // whatever its ready flag says.
  if (local.setup_pending) return std::string(state->enabled ? "on, but held until setup is finished" : kOff);
  if (!state->enabled) return std::string(kOff);
  if (state->ready) return std::string(on_text);
  if (local.credential_for(tier)) return "on \u2014 a credential is set and the next pass will use it";
  // The answers tier never reaches this line, since every enabled answers state returned earlier.
  // So relate-key is named here only for relations and profile.
  return fmt::format("on, but no credential is set \u2014 `{}` (nothing leaves this machine until then)",
                     tier == kEmbeddingsTier ? "veskd embed-key" : "veskd relate-key");
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
