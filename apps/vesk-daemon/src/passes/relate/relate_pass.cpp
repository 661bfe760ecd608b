// The relation pass's two halves on the main loop: starting an extraction thread over a fresh
// batch, and collecting its reply (back-off on failure, filing on success).
#include "vesk_daemon/passes/relate_pass.h"

#include <fmt/format.h>

#include <algorithm>

#include "passes/relate/relate_filing.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/relations/relate_batch.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/status_line.h"
#include "vesk_daemon/tiers.h"
#include "vesk_relate/hosted/hosted.h"

namespace vesk_daemon {

namespace {

// The setting key handed to tier_held. When that returns a message, the pass prints it and starts
// nothing.
constexpr std::string_view kRelationsSwitch = "relations.enabled";

void say_relations(std::string_view text) { status_line(fmt::format("relations: {}", text)); }

}  // namespace

// stretch is the time budget for each filing stretch, handed to stretch_spent in collect.
RelatePass::RelatePass(KeychainAccess access, vesk_relate::hosted::Config config, std::chrono::milliseconds stretch)
    : access_(std::move(access)), config_(std::move(config)), stretch_(stretch) {}

RelatePass::~RelatePass() = default;
RelatePass::RelatePass(RelatePass&&) noexcept = default;

// Checks the live relation tier on every pass. A usable credential that creates a hosted extractor
// wins. With no credential, or when creation fails, the daemon's own extractor is used, which may
// be null.
std::shared_ptr<const vesk_relate::RelationExtractor> RelatePass::choose_extractor(Daemon& daemon) {
  // A credential entered while the daemon runs is used by the next pass, without a restart.
  if (auto credential = relation_tier_live(daemon.store, access_).usable_credential()) {
    if (auto hosted = vesk_relate::hosted::Hosted::create(config_, std::move(*credential))) {
      return std::make_shared<const vesk_relate::hosted::Hosted>(std::move(*hosted));
    }
  }
  return daemon.relation_extractor;
}

void RelatePass::start(Daemon& daemon, std::int64_t now_ms) {
  // During a back-off the pass returns until the monotonic clock reaches not_before_. It then
  // clears the deadline, so the next failure sets a fresh one.
  if (not_before_) {
    if (daemon.clock.monotonic() < *not_before_) return;
    not_before_.reset();
  }
  if (auto held = tier_held(daemon.store, kRelationsSwitch)) {
    say_relations(*held);
    return;
  }
  auto extractor = choose_extractor(daemon);
  if (!extractor) {
    daemon.shared->tier_ready.relations.store(false);
    say_relations("no extractor \u2014 this tier is switched on and has no credential. `veskd relate-key` sets one; no "
        "restart is needed once it is there.");
    return;
  }
  // tier_ready records in the shared state whether an extractor exists for this pass.
  daemon.shared->tier_ready.relations.store(true);
  std::string name(extractor->name());

  auto rules = rules_within(*daemon.shared);
  if (!rules) {
    say_relations("cannot choose frames: the privacy rules are unavailable");
    return;
  }
  // relate_batch yields one of three results: an error, an empty optional when no frame holds a
  // sendable line, or a batch together with the frames it read.
  auto built = relate_batch(daemon.store, **rules, name);
  if (!built) {
    say_relations(fmt::format("cannot choose frames: {}", built.error().text()));
    return;
  }
  if (!*built) {
    // With no batch, this looks up to kBatchFrames frames still unread by this extractor. That
    // tells "all unsendable" apart from "all already read".
    auto unread = daemon.store.frames_unread_by(name, kBatchFrames);
    if (!unread) {
      say_relations(fmt::format("cannot choose frames: {}", Error(unread.error()).text()));
    } else if (!unread->empty()) {
      say_relations(fmt::format("{} frame(s) held no sendable line \u2014 all chrome, blocked, or empty after dedup",
                      unread->size()));
      // Marked read so that the next pass moves on to older frames.
      (void)daemon.store.mark_frames_read(*unread, name, now_ms);
    } else {
      say_relations("nothing new \u2014 every stored frame has been read once");
    }
    return;
  }

  auto frames = std::move((*built)->frames_read);
  auto batch = std::make_shared<vesk_relate::Batch>(std::move((*built)->batch));
  // The thread captures the extractor's shared pointer, so a hosted extractor chosen above lives
  // as long as the thread. The lambda is mutable so that name and the batch can be moved into the
  // reply.
  const bool started = thread_.start([extractor, batch, frames = std::move(frames), name]() mutable {
    auto result = extractor->extract_counted(*batch);
    return RelateReply{std::move(frames), std::move(*batch), std::move(name), std::move(result)};
  });
  // The frames are not marked read here, so a later pass offers them again.
  if (!started) say_relations("could not start the extraction thread \u2014 the frames stay unread");
}

// While a filing is in progress, only that filing moves on. The thread's next reply is not taken
// until the filing finishes.
void RelatePass::collect(Daemon& daemon, std::int64_t now_ms) {
  if (filing_) {
    // false means the stretch ran out. The rest is filed on later calls, and finish runs only once
    // everything is filed.
    if (!filing_->file_some(daemon, stretch_spent(stretch_))) return;
    filing_->finish(daemon);
    filing_.reset();
    return;
  }
  // The callback reports a thread that ended without a reply. An empty result returns with nothing
  // to do.
  auto reply = thread_.take([] {
    say_relations("the extraction thread ended without answering \u2014 the batch is lost and its frames stay unread");
  });
  if (!reply) return;
  if (!reply->result) {
    status_line(fmt::format("relation extraction failed: {}", reply->result.error().message()));
    // Each consecutive failure doubles the wait, so a wait of w becomes 2w, capped at
    // kRelateBackoffMax. The deadline is measured on the monotonic clock.
    backoff_ = std::min(backoff_ * 2, kRelateBackoffMax);
    not_before_ = daemon.clock.monotonic() + backoff_;
    say_relations(fmt::format("next attempt in {}s", backoff_.count()));
    return;
  }
  // A successful extraction resets the wait at once; its filing may take a few turns.
  backoff_ = kRelateBackoffStart;
  not_before_.reset();
  // The recursive call files the first stretch in this same turn, through the filing_ branch
  // above.
  filing_ = std::make_unique<RelateFiling>(std::move(*reply), now_ms);
  collect(daemon, now_ms);
}

// Builds the summary line. Parser-side counts come from drops; placement and store outcomes come
// from counts.
std::string relate_summary(std::size_t frames, std::size_t texts, const vesk_relate::hosted::ParseDrops& drops,
                           const RelateCounts& counts) {
  return fmt::format(
      "relations: {} frame(s), {} line(s) \u00b7 model returned {} entit(ies) and {} relation(s) \u00b7 {} entit(ies) "
      "and {} relation(s) written, {} below confidence, {} degenerate parse, {} paraphrased, {} parser-owned, {} too "
      "short, {} sentence-length, {} rejected, {} degenerate, {} named a resolved item",
      frames, texts, drops.entities_seen, drops.relations_seen, counts.entities_written, counts.relations_written,
      drops.relations_below_confidence, drops.relations_degenerate, counts.paraphrased, counts.parser_owned,
      counts.too_short, drops.entities_too_long, counts.rejected, counts.degenerate, counts.named_resolved);
}

}  // namespace vesk_daemon
