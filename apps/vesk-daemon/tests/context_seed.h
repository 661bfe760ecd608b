// Seeding the main database for agent-context tests, through the store's own writers on the
// loop thread: frames, agent sessions, nodes, sightings and semantic transitions; then a warmed
// ranking cache and a published current context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler_fixture.h"
#include "seed_basics.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/package_ids.h"
#include "vesk_testing/wait.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/semantic/work_scope.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_store/store.h"
#include "vesk_types/types.h"

namespace vesk_daemon::testing {

class ContextSeed {
 public:
  ContextSeed(vesk_store::Store& store, std::int64_t now_ms) : store_(store), now_ms_(now_ms) {
    display_ = seeded(store_.upsert_display({.display_uuid = "display-1", .width_px = 10, .height_px = 10}, 0),
                      "upsert_display");
    segment_ = seeded(store_.open_segment(display_, 0, "seg-" + std::to_string(now_ms)), "open_segment");
  }

  vesk_types::NodeId node(std::string_view type, std::string_view label) {
    vesk_store::knowledge::NewNode node;
    node.node_type = std::string(type);
    node.label = std::string(label);
    return seeded(store_.upsert_node(node, 0), "upsert_node");
  }

  // A sighting of the node on a frame of an editor window of its own, `age_ms` before now.
  vesk_types::SightingId seen(vesk_types::NodeId node, std::int64_t age_ms = 60'000) {
    vesk_store::archive::NewFrame frame;
    frame.segment_id = segment_;
    frame.display_id = display_;
    frame.captured_at_ms = now_ms_ - age_ms;
    frame.app_bundle_id = "com.editor";
    frame.app_name = "Editor";
    frame.window_title = "notes.md";
    frame.src_width_px = 10;
    frame.src_height_px = 10;
    const auto frame_id = seeded(store_.insert_frame(frame), "insert_frame");
    return record(node, vesk_types::SightingAnchor::frame(frame_id), now_ms_ - age_ms, vesk_types::SourceKind::ocr);
  }

  // A sighting of the node in a message of the agent session `external_id` working in `cwd`.
  vesk_types::SightingId seen_in_session(vesk_types::NodeId node, std::string_view agent,
                                         std::string_view external_id, std::string_view cwd,
                                         std::int64_t ingested_at_ms = 0) {
    const auto resume = seeded(store_.upsert_agent_session(agent, external_id, "/t/" + std::string(external_id),
                                                           cwd, 0, ingested_at_ms),
                               "upsert_agent_session");
    EXPECT_TRUE(resume.has_value());
    const auto message = seeded(
        store_.insert_session_message(resume ? resume->session_id : 0, ++seq_, "user", "message", now_ms_ - 1000),
        "insert_session_message");
    EXPECT_TRUE(message.has_value());
    return record(node, vesk_types::SightingAnchor::session_message(message.value_or(0)), now_ms_ - 1000,
                  vesk_types::SourceKind::agent_session);
  }

  // The row id of an agent session, created or refreshed with this ingest time.
  std::int64_t session(std::string_view agent, std::string_view external_id, std::int64_t ingested_at_ms) {
    const auto resume = seeded(
        store_.upsert_agent_session(agent, external_id, "/t/" + std::string(agent) + std::string(external_id),
                                    std::nullopt, 0, ingested_at_ms),
        "upsert_agent_session");
    return resume ? resume->session_id : 0;
  }

  // A commitment about the node created and then resolved a day ago, supported by the sighting.
  std::int64_t resolved(std::string_view key, vesk_types::NodeId subject, vesk_types::SightingId support) {
    using vesk_store::semantic_state::TransitionKind;
    vesk_store::semantic_state::SemanticCandidate candidate;
    candidate.subject_node_id = subject;
    candidate.stable_key = key;
    candidate.predicate = "status";
    candidate.value = "open";
    candidate.compiler_version = "test-1";
    candidate.valid_from_ms = now_ms_ - kDayMs - 1000;
    candidate.state_class = vesk_store::semantic_state::StateClass::commitment;
    candidate.support = {support};
    seeded(store_.record_semantic_transition(candidate, TransitionKind::created, now_ms_ - kDayMs - 1000), "created");
    candidate.value = "done";
    candidate.valid_from_ms = now_ms_ - kDayMs;
    return seeded(store_.record_semantic_transition(candidate, TransitionKind::resolved, now_ms_ - kDayMs), "resolved")
        .transition_id;
  }

  static constexpr std::int64_t kDayMs = 86'400'000;

 private:
  vesk_types::SightingId record(vesk_types::NodeId node, vesk_types::SightingAnchor anchor, std::int64_t at_ms,
                                vesk_types::SourceKind kind) {
    const vesk_types::Sighting sighting{vesk_types::SightingTarget::node(node), anchor, at_ms, kind, "test-1", 1.0,
                                        vesk_types::DedupKey::from_stored("k" + std::to_string(++keys_))};
    const auto id = seeded(store_.record_sighting(sighting), "record_sighting");
    EXPECT_TRUE(id.has_value()) << "sighting refused as a duplicate";
    return id.value_or(vesk_types::SightingId{});
  }

  vesk_store::Store& store_;
  std::int64_t now_ms_;
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
  std::int64_t seq_ = 0;
  int keys_ = 0;
};

// Warms a fresh ranking cache from the writer, puts it in place and publishes a rebuilt current
// context, as the main loop does after new work was filed.
inline void warm_and_publish(Daemon& daemon, std::int64_t now_ms) {
  auto warmed = vesk_graph::RankingCache::warm(daemon.store);
  ASSERT_TRUE(warmed) << warmed.error().message();
  {
    auto ranking = daemon.shared->ranking.lock();
    ASSERT_TRUE(ranking);
    **ranking = std::move(*warmed);
  }
  daemon.rebuild_injection(now_ms);
}

// A work-scope hint of these members, the others absent.
inline vesk_server::proto::WorkScopeHint scope_of(std::optional<std::string> agent, std::optional<std::string> session,
                                                  std::optional<std::string> cwd,
                                                  std::optional<std::int64_t> task = std::nullopt) {
  vesk_server::proto::WorkScopeHint hint;
  hint.agent = std::move(agent);
  hint.session_id = std::move(session);
  hint.cwd = std::move(cwd);
  hint.task_id = task;
  return hint;
}

// The handler over the socket with helpers for agent-context requests.
class ContextHandlerTest : public HandlerTest {
 protected:
  using Inject = Response::Inject;

  // A task and a decision seen in an editor, the task's commitment resolved a day ago; then the
  // published current context. Gives the resolved transition's id.
  std::int64_t seed_global_context() {
    return on_loop([now = clock_.wall_ms()](Daemon& daemon) {
      ContextSeed seed(daemon.store, now);
      const auto task = seed.node("task", "Ship the graph component this week");
      const auto support = seed.seen(task);
      seed.seen(seed.node("decision", "Keep every store encrypted at rest"));
      const auto transition = seed.resolved("commitment:ship", task, support);
      warm_and_publish(daemon, now);
      return transition;
    });
  }

  Inject inject(std::optional<vesk_server::proto::WorkScopeHint> scope = std::nullopt) {
    const auto reply = send(Request::Inject{std::move(scope)});
    const auto* injected = reply.get_if<Inject>();
    EXPECT_NE(injected, nullptr) << error_text(reply);
    return injected ? *injected : Inject{};
  }

  // The stored package once the detached write has filed it.
  Response::ContextPackage filed(const std::string& package_id) {
    Response reply;
    EXPECT_TRUE(vesk_testing::wait_until([&] {
      reply = send(Request::InspectContextPackage{package_id});
      return reply.get_if<Response::ContextPackage>() != nullptr;
    })) << error_text(reply);
    const auto* package = reply.get_if<Response::ContextPackage>();
    return package ? *package : Response::ContextPackage{};
  }

  // Every write queued so far has been executed.
  void wait_for_writes() {
    ASSERT_TRUE(vesk_testing::wait_until(
        [&] { return daemon_->write_rx.len() == 0 && shared_->context_writes_queued.load() == 0; }));
    on_loop([](Daemon&) {});
  }

  void set_config(std::string key, std::string value) {
    on_loop([&, now = clock_.wall_ms()](Daemon& daemon) {
      ASSERT_TRUE(daemon.store.config_set(key, value, now).has_value());
    });
  }
};

}  // namespace vesk_daemon::testing
