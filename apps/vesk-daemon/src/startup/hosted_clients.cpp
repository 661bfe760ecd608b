// The hosted tiers' start-up clients: a client only for a tier switched on with a credential.
#include "startup/hosted_clients.h"

#include "vesk_daemon/tiers.h"
#include "vesk_embed/hosted.h"
#include "vesk_relate/hosted/hosted.h"

namespace vesk_daemon {

namespace {

std::optional<std::string> credential_of(const TierLive& tier) {
  if (!tier.enabled) return std::nullopt;
  return tier.usable_credential();
}

}  // namespace

HostedClients build_hosted_clients(vesk_store::Store& store) {
  const TierLive embeddings = embedding_tier_live(store);
  const TierLive relations = relation_tier_live(store);
  const TierLive profile = profile_tier_live(store);

  HostedClients clients;
  if (auto key = credential_of(embeddings)) {
    if (auto embedder = vesk_embed::hosted::Hosted::create(vesk_embed::hosted::Config{}, std::move(*key))) {
      clients.embedder = std::make_shared<const vesk_embed::hosted::Hosted>(std::move(*embedder));
    }
  }
  if (auto key = credential_of(relations)) {
    if (auto extractor = vesk_relate::hosted::Hosted::create(vesk_relate::hosted::Config{}, std::move(*key))) {
      clients.relation_extractor = std::make_shared<const vesk_relate::hosted::Hosted>(std::move(*extractor));
    }
  }
  if (auto key = credential_of(profile)) clients.profile_settings.emplace(vesk_relate::hosted::Config{}, std::move(*key));
  return clients;
}

}  // namespace vesk_daemon
