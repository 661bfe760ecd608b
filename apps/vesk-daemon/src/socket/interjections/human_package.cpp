// The packages filed for the user and their scope keys.
#include "socket/interjections/human_package.h"

#include "vesk_daemon/relations/compiler_version.h"
#include "vesk_types/blake3.h"
#include "vesk_types/delivery_codes.h"

namespace vesk_daemon::socket {
namespace {

// The digest rendered as lowercase hex.
std::string hex_of(const vesk_types::Blake3& hash) { return vesk_types::lower_hex(hash.digest()); }

}  // namespace

// The prefix keeps these hashes apart from hashes of the same key made for other purposes. Equal
// keys always give equal hashes, so one semantic state always maps to one scope.
std::string semantic_scope_hash(std::string_view stable_key) {
  vesk_types::Blake3 hash;
  hash.bytes("semantic-scope:").bytes(stable_key);
  return hex_of(hash);
}

// Hashes only a fixed string and one zero byte, so every call returns the same value.
std::string human_search_scope_hash() {
  vesk_types::Blake3 hash;
  hash.bytes("vesk-human-search-scope-v1").byte(0);
  return hex_of(hash);
}

// Sets only the scope, versions and lifetime; the caller adds the node, state and sighting lists
// and the package identifier.
vesk_engine_store::PackageManifest human_manifest(std::string scope_key_hash, std::string policy_version,
                                                  std::int64_t now_ms) {
  vesk_engine_store::PackageManifest manifest;
  manifest.scope_key_hash = std::move(scope_key_hash);
  manifest.compiler_version = std::string(compiler_version());
  manifest.policy_version = std::move(policy_version);
  manifest.created_at_ms = now_ms;
  // Expiry is 30 days after creation; created at 1,000 ms, it expires at 2,592,001,000 ms.
  manifest.expires_at_ms = now_ms + kHumanPackageLifetimeMs;
  return manifest;
}

vesk_store::Result<void> file_for_human(vesk_engine_store::EngineStore& engine,
                                        const vesk_engine_store::PackageManifest& manifest,
                                        std::span<const std::int64_t> transitions, std::int64_t now_ms) {
  // Marks the delivery as made to the user, with the human-delivery route reason, at the given
  // moment.
  const vesk_engine_store::PackageDelivery delivery{
      .human = true, .route_reason = vesk_types::delivery::kReasonHumanDelivery, .delivered_at_ms = now_ms};
  return engine.record_package_delivery_with_transitions(manifest, delivery, transitions);
}

}  // namespace vesk_daemon::socket
