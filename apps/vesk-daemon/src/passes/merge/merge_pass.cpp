// Merge proposals in two halves: the search for pairs off the main loop, the recording on it.
#include "vesk_daemon/passes/merge_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <span>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

// Both searches run on the same reader, and each keeps its own result, so a failure of one does
// not lose the other. The embedding scan looks at no more than limit vectors after the cursor.
MergeFindings find_merge_pairs(vesk_store::StoreReader& store, std::string_view model,
                               vesk_store::embeddings::VectorCursor after, std::size_t limit) {
  return {Result<std::vector<vesk_graph::merge::Pair>>(vesk_graph::merge::alias_pairs(store)),
          Result<vesk_graph::merge::EmbeddingScan>(
              vesk_graph::merge::embedding_pairs_after(store, model, after, limit, kMergeThreshold))};
}

MergePass::MergePass(SharedReader reader, std::string model, std::size_t vectors_per_pass,
                     std::size_t records_per_turn)
    : reader_(std::move(reader)),
      model_(std::move(model)),
      vectors_per_pass_(vectors_per_pass),
      records_per_turn_(records_per_turn) {
  // With a budget of zero, record_some would take nothing on each turn, and a recording would
  // never finish.
  assert(records_per_turn_ > 0);
}

// Without a shared reader, the search runs inline on the daemon's store and the first chunk is
// recorded at once. Otherwise the search goes to the thread, and collect picks up its findings.
void MergePass::start(Daemon& daemon, std::int64_t now_ms) {
  if (running()) return;
  if (!reader_) {
    begin(find_merge_pairs(daemon.store, model_, cursor_, vectors_per_pass_));
    record_some(daemon, now_ms);
    return;
  }
  // The lambda captures copies of the reader, the model and the current cursor. The cursor moves
  // only when a whole recording ends, so no new search starts from a stale position.
  const bool started = thread_.start([reader = reader_, model = model_, after = cursor_,
                                      limit = vectors_per_pass_]() -> MergeFindings {
    auto held = reader->lock();
    // When the lock cannot be taken, both results carry the same error. begin then reports each
    // kind as failed.
    if (!held) {
      const Error poisoned("the read connection is unavailable");
      return {std::unexpected(poisoned), std::unexpected(poisoned)};
    }
    return find_merge_pairs(**held, model, after, limit);
  });
  if (!started) status_line("merge proposals failed: could not start the search thread");
}

void MergePass::collect(Daemon& daemon, std::int64_t now_ms) {
  // While a recording is under way, collect only records its next chunk. The thread is asked for
  // findings only when no recording is open.
  if (!recording_) {
    auto found =
        thread_.take([] { status_line("merge proposals failed: the search thread ended without answering"); });
    if (!found) return;
    begin(std::move(*found));
  }
  record_some(daemon, now_ms);
}

// A failed half is reported and left empty, so the other half is still recorded. reached stays
// empty when the embedding scan failed, and the cursor then does not move.
void MergePass::begin(MergeFindings found) {
  Recording recording;
  if (found.alias) {
    recording.alias = std::move(*found.alias);
  } else {
    status_line(fmt::format("merge proposals failed: {}", found.alias.error().text()));
  }
  if (found.embedding) {
    recording.by_vector = std::move(found.embedding->pairs);
    recording.reached = found.embedding->reached;
  } else {
    status_line(fmt::format("embedding merge proposals failed: {}", found.embedding.error().text()));
  }
  recording_ = std::move(recording);
}

void MergePass::record_some(Daemon& daemon, std::int64_t now_ms) {
  assert(recording_);
  Recording& r = *recording_;
  // One budget covers both kinds, and alias pairs go first. For example, with 50 per turn, 30
  // alias pairs left and 100 vector pairs, this turn records 30 alias and 20 vector pairs, and
  // later turns take the other 80.
  std::size_t budget = records_per_turn_;
  // Records the next pairs of one kind within the budget; a failure drops the rest of that kind.
  const auto step = [&](std::vector<vesk_graph::merge::Pair>& pairs, std::size_t& done, std::string_view method,
                        std::string_view failed) {
    const std::size_t take = std::min(budget, pairs.size() - done);
    if (take == 0) return true;
    auto recorded = vesk_graph::merge::propose(daemon.store, std::span(pairs).subspan(done, take), method, now_ms);
    if (!recorded) {
      status_line(fmt::format("{}: {}", failed, Error(recorded.error()).text()));
      // Marking every pair as done lets the recording finish even though the rest of this kind was
      // not proposed.
      done = pairs.size();
      return false;
    }
    r.total += *recorded;
    done += take;
    budget -= take;
    return true;
  };
  (void)step(r.alias, r.alias_done, vesk_graph::merge::kAliasMethod, "merge proposals failed");
  if (!step(r.by_vector, r.vector_done, vesk_graph::merge::kEmbeddingMethod, "embedding merge proposals failed")) {
    // A scan whose pairs were not all recorded is scanned again.
    r.reached.reset();
  }
  // While either kind has pairs left, recording_ stays set, so the next collect records more
  // instead of taking new findings.
  if (r.alias_done < r.alias.size() || r.vector_done < r.by_vector.size()) return;
  // The cursor advances only when the scan succeeded and all of its pairs were recorded.
  if (r.reached) cursor_ = *r.reached;
  if (r.total > 0) status_line(fmt::format("{} merge proposal(s) \u2014 none applied", r.total));
  recording_.reset();
}

}  // namespace vesk_daemon
