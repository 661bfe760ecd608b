// The hosted tiers' checks: switch, credential, setup gate, and the first profile pass's delay.
#include "vesk_daemon/tiers.h"

#include "vesk_store/config.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

bool switched_on(vesk_store::StoreReader& store, std::string_view switch_key) {
  auto value = store.config_get(switch_key);
  return !(value && *value && **value == "false");
}

namespace {

template <class Handle>
TierLive tier_live(Handle& store, std::string_view switch_key, std::string_view service,
                   std::optional<std::string_view> fallback_service, const KeychainAccess& access) {
  TierLive live{switched_on(store, switch_key), credential_within(store, service, access)};
  // Only a credential that is absent falls back; an unanswered one leaves the tier without.
  if (fallback_service && live.credential.kind() == CredentialLookup::Kind::absent)
    live.credential = credential_within(store, *fallback_service, access);
  return live;
}

}  // namespace

TierLive embedding_tier_live(vesk_store::Store& store, const KeychainAccess& access) {
  return tier_live(store, "embeddings.enabled", "vesk.embed.provider", "vesk.answer.provider", access);
}
TierLive embedding_tier_live(vesk_store::StoreReader& store, const KeychainAccess& access) {
  return tier_live(store, "embeddings.enabled", "vesk.embed.provider", "vesk.answer.provider", access);
}
TierLive relation_tier_live(vesk_store::Store& store, const KeychainAccess& access) {
  return tier_live(store, "relations.enabled", "vesk.relate.provider", std::nullopt, access);
}
TierLive relation_tier_live(vesk_store::StoreReader& store, const KeychainAccess& access) {
  return tier_live(store, "relations.enabled", "vesk.relate.provider", std::nullopt, access);
}
TierLive profile_tier_live(vesk_store::Store& store, const KeychainAccess& access) {
  return tier_live(store, "profile.enabled", "vesk.relate.provider", std::nullopt, access);
}
TierLive profile_tier_live(vesk_store::StoreReader& store, const KeychainAccess& access) {
  return tier_live(store, "profile.enabled", "vesk.relate.provider", std::nullopt, access);
}

std::optional<std::string_view> tier_held(vesk_store::StoreReader& store, std::string_view switch_key) {
  auto completed = store.config_get(vesk_store::config::kOnboardingCompletedAt);
  if (!completed || !*completed) return kHeldSetupNotFinished;
  if (!switched_on(store, switch_key)) return kHeldSwitchedOff;
  return std::nullopt;
}

std::chrono::seconds profile_delay(std::optional<std::chrono::seconds> newest_profile_age) {
  constexpr std::chrono::seconds kAtLeast(600);
  constexpr std::chrono::seconds kEvery(6 * 60 * 60);
  if (!newest_profile_age || *newest_profile_age >= kEvery) return kAtLeast;
  return std::max(kEvery - *newest_profile_age, kAtLeast);
}

}  // namespace vesk_daemon
