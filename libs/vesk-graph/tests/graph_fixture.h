/*
 * SetUpTestSuite fetches a database key from a fake keychain and opens a template database at
 * kNow, which is closed when that function returns. Each SetUp then copies the template into a
 * directory of its own, opens the copy with the same key, and creates the one display and segment
 * that every frame of the test uses. The row helpers wrap store writers through ok, which records
 * a non-fatal failure and hands back a default value, so a test keeps running and fails at its own
 * checks. Sightings get unique deduplication keys from a per-test counter unless a test passes its
 * own.
 */
#pragma once
// A small main database per test for the graph's tests, built through the store's own writers:
// frames with their window, agent-session messages, nodes, sightings, recognised lines, semantic
// transitions and profiles, and privacy rules. The schema ladder runs once per suite; each test
// starts from a copy of that fresh database.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
// The fixture seeds every family of tables, so it takes every value type.
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/archive/close_reason.h"
#include "vesk_store/archive/frame_row.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist/builtin.h"
#include "vesk_store/blocklist/host.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/blocklist/subject.h"
#include "vesk_store/blocklist/title_rule.h"
#include "vesk_store/embeddings/vector_blob.h"
#include "vesk_store/feedback/claim_feedback.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/interjections/frame_subject.h"
#include "vesk_store/interjections/held_back.h"
#include "vesk_store/knowledge/label_match.h"
#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/merges/rename_outcome.h"
#include "vesk_store/open_items/existing_node.h"
#include "vesk_store/open_items/lifecycle.h"
#include "vesk_store/profiles/delivery_outcome.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/redact/rule_scope.h"
#include "vesk_store/redact/sql_ids.h"
#include "vesk_store/relations/edge_sighting.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/relations/relation_evidence.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/context_reference.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/specificity.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/semantic/work_scope.h"
#include "vesk_store/uninstall/item.h"
#include "vesk_store/uninstall/names.h"
#include "vesk_store/uninstall/system.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_store/testing.h"
#include "vesk_engine_store/package.h"
#include "vesk_graph/ranked.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_types/types.h"

namespace vesk_graph {
// Readable failures: "node 4 @ 0.5".
inline void PrintTo(const Ranked& r, std::ostream* os) { *os << "node " << r.node.value << " @ " << r.score; }
}  // namespace vesk_graph

namespace vesk_engine_store {
// GoogleTest finds PrintTo by argument-dependent lookup in the value's namespace; the feature is
// printed through its debug text.
inline void PrintTo(const ItemFeature& f, std::ostream* os) { *os << debug(f); }
}  // namespace vesk_engine_store

namespace vesk_graph::testing {

using vesk_store::semantic_state::StateClass;
using vesk_store::semantic_state::TransitionKind;
using vesk_types::FrameId;
using vesk_types::NodeId;
using vesk_types::SightingId;
using vesk_types::SourceKind;

// A fixed current time in milliseconds, passed to every Store::open and used as the base of test
// timestamps.
inline constexpr std::int64_t kNow = 1'700'000'000'000;
// 24 × 60 × 60 × 1000 = 86,400,000 milliseconds.
inline constexpr std::int64_t kDay = 86'400'000;

// The window a frame showed; every part may be unknown.
struct Window {
  // An empty field reaches the frame as no value, because frame copies each one as it is.
  std::optional<std::string> bundle_id{};
  std::optional<std::string> app_name{};
  std::optional<std::string> title{};
  std::optional<std::string> url{};
};

// Windows the tests' rules tell apart: an editor, a password vault and a bank's website.
inline const Window kEditor{.bundle_id = "com.editor", .app_name = "Editor", .title = "notes.md"};
inline const Window kVault{.bundle_id = "com.vault", .app_name = "Vault", .title = "Passwords"};
// Of the three windows, only this one carries a URL, so only it can be matched by URL or host
// rules.
inline const Window kBank{.bundle_id = "com.browser", .app_name = "Browser", .title = "Account",
                          .url = "https://online.bank.example/home"};

// The value of a result the test cannot go on without; a failure is reported where it happened.
template <class T>
T ok(vesk_store::Result<T> r, const char* what = "store call") {
  // EXPECT rather than ASSERT, so the failure is recorded with the error's message and the caller
  // goes on.
  EXPECT_TRUE(r.has_value()) << what << ": " << (r ? "" : r.error().message());
  // A default-constructed value lets the test continue; its later checks fail instead of the
  // fixture stopping.
  if (!r) return T{};
  return std::move(*r);
}
// The same report for writers that return no value.
inline void ok(vesk_store::Result<void> r, const char* what = "store call") {
  EXPECT_TRUE(r.has_value()) << what << ": " << (r ? "" : r.error().message());
}

// Fixture base: one store per test, opened from a copy of the suite's template, with helpers that
// write rows through the store's own writers.
class GraphStore : public ::testing::Test {
 protected:
  // The fake keychain lives only in this function, but the key it yields is kept in key_ for every
  // test; an ASSERT failing here returns from this function only, which SetUp detects through
  // key_.
  static void SetUpTestSuite() {
    suite_dir_ = std::make_unique<vesk_testing::TempDir>("vesk-graph-test");
    vesk_platform::keychain::FakeKeychain keychain;
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    ASSERT_TRUE(key) << key.error().message();
    key_.emplace(std::move(*key));
    auto fresh = vesk_store::Store::open(template_path(), *key_, kNow);
    ASSERT_TRUE(fresh) << fresh.error().message();
  }
  // The key is dropped first, then the suite directory and its template are removed.
  static void TearDownTestSuite() {
    key_.reset();
    suite_dir_.reset();
  }

  // Fails each test early when suite setup produced no key; the display and segment are created at
  // time 0, and their ids are stored for frame.
  void SetUp() override {
    ASSERT_TRUE(key_.has_value());
    dir_.emplace("vesk-graph-case");
    std::filesystem::copy_file(template_path(), dir_->path() / "user.db");
    auto opened = vesk_store::Store::open(dir_->path() / "user.db", *key_, kNow);
    ASSERT_TRUE(opened) << opened.error().message();
    store_.emplace(std::move(*opened));
    const auto display = ok(store().upsert_display({.display_uuid = "display-1", .width_px = 10, .height_px = 10}, 0));
    segment_ = ok(store().open_segment(display, 0, "seg-1"));
    display_ = display;
  }
  // The store is closed before its directory is deleted.
  void TearDown() override {
    store_.reset();
    dir_.reset();
  }

  // Valid only between a successful SetUp and TearDown.
  vesk_store::Store& store() { return *store_; }

  // ---- rows ----

  // Raw SQL, for the few rows no store writer makes (an edited decay policy).
  void sql(std::string_view batch) {
    // Goes around the store's writers straight to its connection; a failing ASSERT here stops only
    // this helper, not the test.
    auto r = vesk_store::testing::connection_of(store()).exec(batch);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << batch;
  }

  // Every frame is on the display and segment from SetUp, with a 10 × 10 source size and the
  // window's parts copied as given.
  FrameId frame(std::int64_t at_ms, const Window& w = {}) {
    vesk_store::archive::NewFrame f;
    f.segment_id = segment_;
    f.display_id = display_;
    f.captured_at_ms = at_ms;
    f.app_bundle_id = w.bundle_id;
    f.app_name = w.app_name;
    f.window_title = w.title;
    f.document_url = w.url;
    f.src_width_px = 10;
    f.src_height_px = 10;
    return ok(store().insert_frame(f), "insert_frame");
  }

  // A message of the session of (agent, cwd); gives the message id.
  std::int64_t message(std::string_view agent, std::optional<std::string_view> cwd, std::int64_t at_ms) {
    // The external id joins agent and cwd, so equal pairs reuse one agent session: ("claude-code",
    // "/w") gives "claude-code:/w" and the transcript path "/t/claude-code:/w.jsonl"; a missing
    // cwd gives "claude-code:".
    const std::string external = std::string(agent) + ":" + std::string(cwd.value_or(""));
    const auto resume = ok(store().upsert_agent_session(agent, external, "/t/" + external + ".jsonl", cwd, 0, 0));
    EXPECT_TRUE(resume.has_value());
    if (!resume) return 0;
    // seq_ counts across the whole test, so messages get rising sequence numbers even across
    // sessions; 0 is returned when the session or the message is not written.
    const auto id = ok(store().insert_session_message(resume->session_id, ++seq_, "user", "message", at_ms));
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  // Type and label go into a new node record, upserted at time 0.
  NodeId node(std::string_view type, std::string_view label) {
    vesk_store::knowledge::NewNode n;
    n.node_type = std::string(type);
    n.label = std::string(label);
    return ok(store().upsert_node(n, 0), "upsert_node");
  }

  // A sighting on a frame, with a deduplication key of its own unless one is given.
  SightingId sight(NodeId node, FrameId frame, std::int64_t at_ms, SourceKind kind = SourceKind::ocr,
                   std::string key = {}) {
    // With no key given, record makes a fresh one; passing the same key twice makes the second
    // sighting count as a refused duplicate.
    return record(node, vesk_types::SightingAnchor::frame(frame), at_ms, kind, std::move(key));
  }
  SightingId sight_message(NodeId node, std::int64_t message_id, std::int64_t at_ms,
                           SourceKind kind = SourceKind::agent_session) {
    // Anchored to a message instead of a frame; such sightings always get a generated key.
    return record(node, vesk_types::SightingAnchor::session_message(message_id), at_ms, kind, {});
  }
  // `count` sightings on frames of their own showing `w`, one a minute back from `newest_ms`.
  std::vector<FrameId> sightings(NodeId node, int count, std::int64_t newest_ms, const Window& w = {},
                                 SourceKind kind = SourceKind::ocr) {
    std::vector<FrameId> frames;
    for (int i = 0; i < count; ++i) {
      // For count 3 and newest kNow: frames at kNow, kNow − 60,000 and kNow − 120,000, returned
      // newest first.
      const std::int64_t at = newest_ms - i * 60'000;
      frames.push_back(frame(at, w));
      sight(node, frames.back(), at, kind);
    }
    return frames;
  }

  // Each text becomes one line of width 1.0 and height 0.1, written for the "test" source at time
  // 0.
  void lines(FrameId frame, std::initializer_list<std::string_view> texts) {
    std::vector<vesk_store::archive::NewTextLine> rows;
    for (auto text : texts) rows.push_back({.text = std::string(text), .w = 1.0, .h = 0.1});
    ok(store().insert_frame_text(frame, rows, "test", 0), "insert_frame_text");
  }

  // A key's first version (created), then one transition of `kind` to a new version, at `at_ms`.
  vesk_store::semantic_state::AdmittedTransition transition(std::string_view key, StateClass cls,
                                                            TransitionKind kind, std::optional<NodeId> subject,
                                                            std::vector<SightingId> support, std::int64_t at_ms,
                                                            std::vector<SightingId> contradictions = {}) {
    // With at_ms = kNow, the "open" version is created valid from kNow − 1000 and the "done"
    // version follows at kNow; both carry the support sightings.
    vesk_store::semantic_state::SemanticCandidate c;
    c.subject_node_id = subject;
    c.stable_key = key;
    c.predicate = "status";
    c.value = "open";
    c.compiler_version = "test-1";
    c.valid_from_ms = at_ms - 1000;
    c.state_class = cls;
    c.support = std::move(support);
    ok(store().record_semantic_transition(c, TransitionKind::created, at_ms - 1000), "created");
    c.value = "done";
    c.valid_from_ms = at_ms;
    // Contradictions are attached only to the second transition, after the value has changed.
    c.contradictions = std::move(contradictions);
    return ok(store().record_semantic_transition(c, kind, at_ms), "transition");
  }

  // Merges `absorbed` into `keep` the way an accepted proposal does.
  void merge(NodeId keep, NodeId absorbed) {
    ok(store().propose_merge(keep, absorbed, "alias", 1.0, 0), "propose_merge");
    // Returns after the first open proposal, accepting it with keep as the survivor; any further
    // open proposals are left alone.
    for (const auto& p : ok(store().open_proposals(100), "open_proposals")) {
      const auto outcome = store().accept_merge(p.id, keep, 0);
      ASSERT_TRUE(outcome) << outcome.error().message();
      // A result other than Merged fails the test and prints the outcome's name.
      EXPECT_TRUE(outcome->is<vesk_store::knowledge::MergeOutcome::Merged>()) << outcome->name();
      return;
    }
    // Reached only when there were no open proposals to accept.
    ADD_FAILURE() << "no proposal to accept";
  }

  void profile(std::string_view body, std::vector<NodeId> cited, std::int64_t generated_at_ms) {
    // Written as "test-writer" at time 0, citing the given nodes, with its own generation time.
    const auto id = ok(store().write_profile("test-writer", body, cited, 0, generated_at_ms), "write_profile");
    EXPECT_TRUE(id.has_value()) << "profile not stored";
  }

  // ---- privacy rules ----

  static vesk_store::blocklist::Rule rule(vesk_store::blocklist::RuleKind kind, std::string pattern,
                                          bool allow = false) {
    // By default a rule refuses; allow = true makes it an allowing rule.
    return vesk_store::blocklist::Rule{.pattern = std::move(pattern), .allow = allow, .kind = kind};
  }
  static vesk_store::blocklist::Blocklist blocking_app(std::string bundle_id) {
    // A blocklist made of a single refusing bundle-id rule.
    return vesk_store::blocklist::Blocklist({rule(vesk_store::blocklist::RuleKind::bundle_id, std::move(bundle_id))});
  }

 private:
  SightingId record(NodeId node, vesk_types::SightingAnchor anchor, std::int64_t at_ms, SourceKind kind,
                    std::string key) {
    // Generated keys run "k1", "k2", …; keys_ starts at 0 in each test's fixture, so they are
    // unique within a test.
    if (key.empty()) key = "k" + std::to_string(++keys_);
    const vesk_types::Sighting s{vesk_types::SightingTarget::node(node), anchor, at_ms, kind, "test-1", 1.0,
                                 vesk_types::DedupKey::from_stored(std::move(key))};
    const auto id = ok(store().record_sighting(s), "record_sighting");
    EXPECT_TRUE(id.has_value()) << "sighting refused as a duplicate";
    // A refused or failed sighting gives a default id, after the failure has been recorded.
    return id.value_or(SightingId{});
  }

  // Usable only between SetUpTestSuite and TearDownTestSuite, while suite_dir_ is set.
  static std::filesystem::path template_path() { return suite_dir_->path() / "template.db"; }

  // Shared by every test of the suite; the rest below belong to one test.
  inline static std::unique_ptr<vesk_testing::TempDir> suite_dir_;
  inline static std::optional<vesk_store::key::SqlKey> key_;
  std::optional<vesk_testing::TempDir> dir_;
  std::optional<vesk_store::Store> store_;
  // Ids of the display and segment that SetUp creates; every frame uses them.
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
  // Counter behind each message's sequence number, rising with every message in the test.
  std::int64_t seq_ = 0;
  int keys_ = 0;
};

}  // namespace vesk_graph::testing
