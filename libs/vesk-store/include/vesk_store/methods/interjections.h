#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Interjections: what the user did with each card, the standing stance per item kind, and the
// subjects on a frame that lifecycle statements are anchored to. Outcome, stance, confidence and
// source-count values are checked by the tables, whose refusals are Error::Sqlite.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::knowledge {
struct FrameSubject;
struct HeldBack;
}  // namespace vesk_store::knowledge

namespace vesk_store::detail {

class InterjectionsReads {
 public:
  // (outcome, count) of each outcome recorded at or after `since_ms`; absent outcomes have no pair.
  Result<std::vector<std::pair<std::string, std::int64_t>>> interjection_outcome_counts(std::int64_t since_ms);
  // Items whose latest outcome is a hold-back at or after `since_ms`, newest first, at most `limit`.
  Result<std::vector<knowledge::HeldBack>> held_back_interjections(std::int64_t since_ms, std::uint64_t limit);
  // Every (item kind, stance), by item kind.
  Result<std::vector<std::pair<std::string, std::string>>> interjection_kind_policy();
  // Live issues, files, repositories and projects sighted on the frame, most seen first, then by id.
  Result<std::vector<knowledge::FrameSubject>> anchor_subjects_on_frame(vesk_types::FrameId frame);

 protected:
  InterjectionsReads() = default;
  ~InterjectionsReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class InterjectionsWrites {
 public:
  // Appends one outcome ("shown", "opened", "dismissed" or "held_back"); gives the new row's id.
  // Without a node it is an anonymous tally: counted, never listed as held back.
  Result<std::int64_t> record_interjection_outcome(std::optional<vesk_types::NodeId> node, std::string_view item_kind,
                                                   std::string_view outcome, std::optional<double> confidence,
                                                   std::optional<std::int64_t> sources, std::int64_t at_ms);
  // Sets the kind's stance ("muted" or "encouraged"), replacing any other; none clears it.
  Result<void> set_interjection_kind_stance(std::string_view item_kind, std::optional<std::string_view> stance,
                                            std::int64_t at_ms);
  // Deletes every outcome and every stance together; gives the number of rows deleted.
  Result<std::uint64_t> reset_interjection_learning();

 protected:
  InterjectionsWrites() = default;
  ~InterjectionsWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
