// The embedding pass's two halves on the main loop: choosing the labels that may leave and
// starting the embedding thread, and storing the vectors it brings back.
#include "vesk_daemon/passes/embed_pass.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/status_line.h"
#include "vesk_daemon/tiers.h"

namespace vesk_daemon {

EmbedPass::EmbedPass(KeychainAccess access, vesk_embed::hosted::Config config)
    : access_(std::move(access)), config_(std::move(config)) {}

void EmbedPass::start(Daemon& daemon, std::int64_t /*now_ms*/) {
  if (running()) return;
  // Nothing leaves the machine before onboarding is completed.
  if (auto onboarded = daemon.store.config_get("onboarding.completed_at_ms"); !onboarded || !*onboarded) return;
  if (auto enabled = daemon.store.config_get("embeddings.enabled"); enabled && *enabled && **enabled == "false") {
    return;
  }

  std::shared_ptr<const vesk_embed::Embedder> embedder;
  if (auto credential = embedding_tier_live(daemon.store, access_).usable_credential()) {
    if (auto hosted = vesk_embed::hosted::Hosted::create(config_, std::move(*credential))) {
      embedder = std::make_shared<const vesk_embed::hosted::Hosted>(std::move(*hosted));
    }
  }
  if (!embedder) embedder = daemon.embedder;
  daemon.shared->tier_ready.embeddings.store(embedder != nullptr);
  if (!embedder) return;

  const std::string model(embedder->model());
  auto missing = daemon.store.nodes_missing_embedding(model, kEmbedNodes, after_);
  if (!missing) return;
  // A short list means the end was reached: the next pass starts from the lowest again.
  after_ = missing->size() < kEmbedNodes ? vesk_types::NodeId{} : missing->back().first;
  if (missing->empty()) return;

  auto rules = rules_within(*daemon.shared);
  if (!rules) return;
  const auto outbound = embed_outbound(daemon.store, **rules, std::move(*missing));
  if (!outbound || outbound->items().empty()) return;

  EmbedReply reply{.model = model,
                   .revision = std::string(embedder->revision()),
                   .dim = embedder->dim(),
                   .normalization = std::string(embedder->normalization()),
                   .nodes = outbound->ids(),
                   .result = std::vector<vesk_embed::Vector>{}};
  auto labels = outbound->preview();
  const bool started = thread_.start([embedder, reply = std::move(reply), labels = std::move(labels)]() mutable {
    reply.result = embedder->embed(labels);
    return std::move(reply);
  });
  if (!started) status_line("embedding failed: could not start the embedding thread");
}

void EmbedPass::collect(Daemon& daemon, std::int64_t now_ms) {
  auto reply =
      thread_.take([] { status_line("embedding failed: the embedding thread ended without answering"); });
  if (!reply) return;
  if (!reply->result) {
    status_line(fmt::format("embedding failed: {}", reply->result.error().message()));
    return;
  }
  const auto& vectors = *reply->result;
  if (vectors.size() != reply->nodes.size()) {
    status_line(fmt::format("embedding skipped: {} vectors for {} labels", vectors.size(), reply->nodes.size()));
    return;
  }
  if (auto registered = daemon.store.register_embedding_model(
          reply->model, reply->revision, static_cast<std::int64_t>(reply->dim), reply->normalization, now_ms);
      !registered) {
    status_line(fmt::format("could not register the embedding model: {}", Error(registered.error()).text()));
    return;
  }
  std::size_t stored = 0;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    // A failed write only skips its node; it is looked at again by a later pass.
    if (daemon.store.put_node_embedding(reply->nodes[i], reply->model, vectors[i], now_ms)) ++stored;
  }
  status_line(fmt::format("embedded {} label(s)", stored));
}

}  // namespace vesk_daemon
