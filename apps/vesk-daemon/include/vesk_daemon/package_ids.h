#pragma once
// The BLAKE3 keys of context packages, agent work scopes and scoped places.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk_engine_store/package.h"
#include "vesk_proto/work_scope_hint.h"

namespace vesk_daemon {

// The scope key of an agent's work-scope hint: 64 lowercase hexadecimal digits over every field
// of the hint, an absent text hashing like an empty one and an absent id like 0.
std::string scope_key_hash(const vesk_server::proto::WorkScopeHint& hint);

// The key of the place a scoped context is built for (trimmed working directory, task, incident),
// shared by every agent and session there; none when the working directory is absent or blank.
std::optional<std::string> scoped_place_key(const vesk_server::proto::WorkScopeHint& hint);

// The constant scope key of the global agent context.
std::string global_agent_scope_hash();

// The item ids of a package by kind. Order and repeats inside a list do not matter to the key.
struct PackageItemIds {
  std::span<const std::int64_t> node_ids;
  std::span<const std::int64_t> state_ids;
  std::span<const std::int64_t> frame_ids;
  std::span<const std::int64_t> message_ids;
  std::span<const std::int64_t> sighting_ids;
  std::span<const std::int64_t> contradiction_ids;
};

// "ctx_" and 64 lowercase hexadecimal digits over the scope key, the item ids and the non-zero
// omissions, so that the same content delivered again in the same scope gets the same identifier.
// Transition ids are deliberately left out.
std::string context_package_id_from_ids(std::string_view scope_key, const PackageItemIds& ids,
                                        std::span<const vesk_engine_store::Omission> omissions);

}  // namespace vesk_daemon
