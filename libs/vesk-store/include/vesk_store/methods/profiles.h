#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Work profiles with their citations, and the append-only ledger of delivery outcomes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::delivery {
struct ClassEngagement;
struct DeliveryOutcome;
}  // namespace vesk_store::delivery

namespace vesk_store::profile {
struct StoredProfile;
}

namespace vesk_store::detail {

class ProfilesReads {
 public:
  // The newest profile (by generated_at_ms, then id), if any.
  Result<std::optional<profile::StoredProfile>> current_profile();

  // The outcomes of the package (its id trimmed), oldest first.
  Result<std::vector<delivery::DeliveryOutcome>> delivery_outcomes_for_package(std::string_view package_id);
  // Per state class, over human outcomes observed at or after since_ms that name a transition:
  // distinct packages, and distinct packages opened or used. One row per class seen, unordered.
  Result<std::vector<delivery::ClassEngagement>> human_delivery_engagement(std::int64_t since_ms);

 protected:
  ProfilesReads() = default;
  ~ProfilesReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class ProfilesWrites {
 public:
  // Stores the trimmed body citing the given nodes that exist. None, with nothing left behind,
  // when the body is blank or no cited node exists. One transaction.
  Result<std::optional<std::int64_t>> write_profile(std::string_view extractor, std::string_view body,
                                                    std::span<const vesk_types::NodeId> cited_node_ids,
                                                    std::int64_t uncited_dropped, std::int64_t generated_at_ms);
  // Deletes every profile but the `keep` newest (by generation time, then id).
  Result<void> keep_newest_profiles(std::int64_t keep);

  // Appends one outcome of the package (its id trimmed). The transition, when given, must exist.
  Result<std::int64_t> record_delivery_outcome(std::string_view package_id, std::optional<std::int64_t> transition_id,
                                               std::string_view destination, std::string_view outcome,
                                               std::int64_t observed_at_ms);

 protected:
  ProfilesWrites() = default;
  ~ProfilesWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
