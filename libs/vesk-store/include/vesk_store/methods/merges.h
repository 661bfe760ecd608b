#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Merge proposals and the user's decisions on them, and renaming a node. A merge retires the
// loser into the survivor and moves nothing: reads resolve it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::knowledge {
class MergeOutcome;
struct Proposal;
class RenameOutcome;
}  // namespace vesk_store::knowledge

namespace vesk_store::detail {

class MergesReads {
 public:
  // Every (alias owner, other node) of two live nodes of one type where the other node's label is
  // exactly one of the owner's aliases; one pair per match, in no particular order. Unreadable
  // rows are skipped.
  Result<std::vector<std::pair<vesk_types::NodeId, vesk_types::NodeId>>> alias_label_pairs();
  // Open proposals between two live nodes, oldest first, at most `limit`. Unreadable rows are skipped.
  Result<std::vector<knowledge::Proposal>> open_proposals(std::uint64_t limit);

 protected:
  MergesReads() = default;
  ~MergesReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class MergesWrites {
 public:
  // Records that the two nodes may be one, by a method ("exact_normalized", "alias" or
  // "embedding"). A pair already proposed by that method only takes the new score; a decided
  // proposal stays decided. Proposing a node with itself writes nothing.
  Result<void> propose_merge(vesk_types::NodeId node, vesk_types::NodeId other, std::string_view method, double score,
                             std::int64_t now_ms);
  // propose_merge for each pair in order, committed a batch at a time rather than a pair at a
  // time; the number recorded. A failure ends the run with the error and keeps the pairs before it.
  Result<std::size_t> propose_merges(std::span<const std::pair<vesk_types::NodeId, vesk_types::NodeId>> pairs,
                                     std::string_view method, double score, std::int64_t now_ms);
  // Decides an open proposal by merging the other node into `keep`. Refusals change nothing.
  Result<knowledge::MergeOutcome> accept_merge(std::int64_t proposal_id, vesk_types::NodeId keep,
                                               std::int64_t now_ms);
  // Rejects an open proposal; false when there is no open proposal with that id.
  Result<bool> reject_merge(std::int64_t proposal_id, std::int64_t now_ms);
  // Gives a live node the trimmed name as its display label and its lowercased form as its label,
  // keeping the old label as a user alias. Refusals change nothing.
  Result<knowledge::RenameOutcome> rename_node(vesk_types::NodeId node, std::string_view new_name,
                                               std::int64_t now_ms);

 protected:
  MergesWrites() = default;
  ~MergesWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
