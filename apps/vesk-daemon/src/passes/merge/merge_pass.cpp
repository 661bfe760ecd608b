// Merge proposals in two halves: the search for pairs off the main loop, the recording on it.
#include "vesk_daemon/passes/merge_pass.h"

#include <fmt/format.h>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

MergeFindings find_merge_pairs(vesk_store::StoreReader& store, std::string_view model,
                               vesk_store::embeddings::VectorCursor after, std::size_t limit) {
  return {Result<std::vector<vesk_graph::merge::Pair>>(vesk_graph::merge::alias_pairs(store)),
          Result<vesk_graph::merge::EmbeddingScan>(
              vesk_graph::merge::embedding_pairs_after(store, model, after, limit, kMergeThreshold))};
}

MergePass::MergePass(SharedReader reader, std::string model, std::size_t vectors_per_pass)
    : reader_(std::move(reader)), model_(std::move(model)), vectors_per_pass_(vectors_per_pass) {}

void MergePass::start(Daemon& daemon, std::int64_t now_ms) {
  if (running()) return;
  if (!reader_) {
    auto found = find_merge_pairs(daemon.store, model_, cursor_, vectors_per_pass_);
    record(daemon, found, now_ms);
    return;
  }
  const bool started = thread_.start([reader = reader_, model = model_, after = cursor_,
                                      limit = vectors_per_pass_]() -> MergeFindings {
    auto held = reader->lock();
    if (!held) {
      const Error poisoned("the read connection is unavailable");
      return {std::unexpected(poisoned), std::unexpected(poisoned)};
    }
    return find_merge_pairs(**held, model, after, limit);
  });
  if (!started) status_line("merge proposals failed: could not start the search thread");
}

void MergePass::collect(Daemon& daemon, std::int64_t now_ms) {
  std::optional<MergeFindings> found;
  switch (thread_.poll(found)) {
    case OffLoop<MergeFindings>::Polled::idle:
    case OffLoop<MergeFindings>::Polled::pending:
      return;
    case OffLoop<MergeFindings>::Polled::ended_without_answer:
      status_line("merge proposals failed: the search thread ended without answering");
      return;
    case OffLoop<MergeFindings>::Polled::answered:
      break;
  }
  record(daemon, *found, now_ms);
}

void MergePass::record(Daemon& daemon, MergeFindings& found, std::int64_t now_ms) {
  std::size_t total = 0;
  // Each kind is recorded on its own: a failure of one leaves the other's count.
  const auto record_pairs = [&](const Result<std::vector<vesk_graph::merge::Pair>>& pairs,
                                std::string_view method) -> Result<std::size_t> {
    if (!pairs) return std::unexpected(pairs.error());
    auto recorded = vesk_graph::merge::propose(daemon.store, *pairs, method, now_ms);
    if (!recorded) return std::unexpected(Error(recorded.error()));
    return *recorded;
  };
  if (auto by_alias = record_pairs(found.alias, vesk_graph::merge::kAliasMethod)) {
    total += *by_alias;
  } else {
    status_line(fmt::format("merge proposals failed: {}", by_alias.error().text()));
  }
  Result<std::vector<vesk_graph::merge::Pair>> scanned =
      found.embedding ? Result<std::vector<vesk_graph::merge::Pair>>(std::move(found.embedding->pairs))
                      : std::unexpected(found.embedding.error());
  if (auto by_vector = record_pairs(scanned, vesk_graph::merge::kEmbeddingMethod)) {
    total += *by_vector;
    // Only a scan whose pairs are recorded moves on; a failed one is scanned again.
    cursor_ = found.embedding->reached;
  } else {
    status_line(fmt::format("embedding merge proposals failed: {}", by_vector.error().text()));
  }
  if (total > 0) status_line(fmt::format("{} merge proposal(s) \u2014 none applied", total));
}

}  // namespace vesk_daemon
