// The hosted tiers' clients built at start-up, for the passes to fall back on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vesk_embed/embedder.h"
#include "vesk_relate/extractor.h"
#include "vesk_relate/hosted/config.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

struct HostedClients {
  std::shared_ptr<const vesk_embed::Embedder> embedder;
  std::shared_ptr<const vesk_relate::RelationExtractor> relation_extractor;
  std::optional<std::pair<vesk_relate::hosted::Config, std::string>> profile_settings;
};

// Looks up the embedding, relation and profile tiers in that order (each may wait a few seconds
// for the keychain) and builds the client of each tier that is switched on and has a credential.
HostedClients build_hosted_clients(vesk_store::Store& store);

}  // namespace vesk_daemon
