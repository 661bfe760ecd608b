// Agent-context requests over the socket: what inject answers from the contexts already built,
// what it leaves queued, and the scoped contexts of places.
#include <gtest/gtest.h>

#include "context_seed.h"
#include "vesk_daemon/context/context_build.h"
#include "vesk_daemon/context/context_install.h"
#include "vesk_daemon/context/context_writes.h"
#include "vesk_daemon/context/rules_generation.h"
#include "vesk_store/blocklist/rule.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::WorkScopeHint;
using vesk_testing::wait_until;

// Builds a hint for the "claude" agent working in cwd, in session "s-1" unless another session is
// given; passing std::nullopt gives a place with no session, which the pending-scope test relies
// on.
WorkScopeHint place(std::string cwd, std::optional<std::string> session = "s-1") {
  return scope_of("claude", std::move(session), std::move(cwd));
}

// Reads the atomic count of recorded hand-outs, so a test can compare it before and after a
// request.
std::uint64_t served(SharedState& shared) { return shared.injections.served.load(); }

// The cases share one fixture, so state carries over: the switch is set again in every case, and
// once the third case publishes, later cases have a published context but ask for scopes that have
// nothing built.
TEST_F(ContextHandlerTest, InjectWithoutAServableContextAnswersNothingAndQueuesNoPackage) {
  struct Case {
    const char* name;
    std::string injection_switch;
    bool publish_first;
    std::optional<WorkScopeHint> scope;
    bool enabled;
    std::size_t writes_queued;  // the work scope at most: never a package
  };
  // In order: the current context is published from the third case on.
  const Case cases[] = {
      {"no context built yet", "true", false, std::nullopt, true, 1},
      {"only the exact text false switches off", "False", false, std::nullopt, true, 1},
      {"switched off", "false", true, std::nullopt, false, 0},
      {"a place with a blank directory", "true", false, place("   "), true, 1},
      {"a place never built", "true", false, place("/home/me/elsewhere"), true, 1},
  };
  // A blank or unbuilt place still queues its work scope (one write); when injection is switched
  // off nothing is queued at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the exact text "false" turns injection off: "False" leaves it on, so that case expects
    // enabled and one queued work scope.
    set_config("injection.enabled", c.injection_switch);
    if (c.publish_first) seed_global_context();
    const auto served_before = served(*shared_);
    // Holding writes keeps every write this request queues in write_rx, so they can be counted
    // before the loop drains them.
    hold_writes();
    const auto reply = inject(c.scope);
    EXPECT_EQ(reply.enabled, c.enabled);
    EXPECT_EQ(reply.body, std::nullopt);
    EXPECT_EQ(reply.package_id, std::nullopt);
    // The sum is zero only if tokens, included and withheld are all zero.
    EXPECT_EQ(reply.tokens + reply.included + reply.withheld, 0u);
    EXPECT_EQ(daemon_->write_rx.len(), c.writes_queued);
    EXPECT_EQ(served(*shared_), served_before);
    // Draining before the next case leaves it an empty queue to count from.
    release_writes();
    wait_for_writes();
  }
}

TEST_F(ContextHandlerTest, InjectServesTheCurrentContextWithAPackageIdAndRecordsTheHandOut) {
  seed_global_context();
  // With neither a session nor a directory, the request is served the global context, and the
  // package is filed under the global agent scope hash.
  const auto reply = inject(scope_of("claude", std::nullopt, std::nullopt));  // an agent name alone is no scope
  ASSERT_TRUE(reply.enabled);
  ASSERT_TRUE(reply.body.has_value());
  EXPECT_NE(reply.body->find("Ship the graph component this week"), std::string::npos) << *reply.body;
  EXPECT_GT(reply.tokens, 0u);
  EXPECT_EQ(reply.included, 3u);  // the transition, the decision and the task
  ASSERT_TRUE(reply.package_id.has_value());
  // The length is 68 characters: 4 for the "ctx_" prefix and 64 after it.
  EXPECT_EQ(reply.package_id->size(), 68u);
  EXPECT_TRUE(reply.package_id->starts_with("ctx_"));
  EXPECT_EQ(served(*shared_), 1u);

  // Reads the package as it was filed, to check the scope it was recorded under.
  const auto package = filed(*reply.package_id);
  EXPECT_EQ(package.scope_key_hash, global_agent_scope_hash());
  // The same context handed out again gets the same identifier.
  EXPECT_EQ(inject().package_id, reply.package_id);
  EXPECT_EQ(served(*shared_), 2u);
}

TEST_F(ContextHandlerTest, ScopedContextsAreServedForTheirPlaceOnlyWhileTheirGenerationIsCurrent) {
  // Seeds one file seen in session s-1 at /home/me/proj and one task with no place, then ranks and
  // publishes, so both the global context and the place can be built from the same data.
  on_loop([now = clock_.wall_ms()](Daemon& daemon) {
    ContextSeed seed(daemon.store, now);
    seed.seen_in_session(seed.node("file", "parser.rs"), "claude", "s-1", "/home/me/proj");
    seed.seen(seed.node("task", "Unrelated global task"));
    warm_and_publish(daemon, now);
  });
  const auto hint = place("/home/me/proj");
  const auto first = inject(hint);
  EXPECT_TRUE(first.enabled);
  EXPECT_EQ(first.body, std::nullopt) << "a new place is built by the main loop, never while the request waits";
  // The first request only queued the place; draining the writes lets the main loop build it.
  wait_for_writes();

  const auto second = inject(hint);
  ASSERT_TRUE(second.body.has_value());
  EXPECT_NE(second.body->find("parser.rs"), std::string::npos) << *second.body;
  EXPECT_EQ(second.body->find("Unrelated global task"), std::string::npos) << *second.body;
  ASSERT_TRUE(second.package_id.has_value());
  EXPECT_EQ(filed(*second.package_id).scope_key_hash, scope_key_hash(hint));
  // The served place holds no transitions, so serving it leaves the rebuild flag false.
  EXPECT_FALSE(shared_->context_rebuild_wanted.load()) << "a context without transitions asks for no rebuild";

  // Another agent and session in the same directory share the place.
  auto other = hint;
  // Only the agent and the session change and the body stays the same, so the place is keyed by
  // its directory.
  other.agent = "codex";
  other.session_id = "s-2";
  EXPECT_EQ(inject(other).body, second.body);

  // A publication makes the place stale until its scope is established again.
  hold_writes();
  // Publishing marks the built place stale. Because writes are held, its scope cannot be
  // established again, so the request gets no body until the queue drains.
  on_loop([now = clock_.wall_ms()](Daemon& daemon) { daemon.rebuild_injection(now); });
  EXPECT_EQ(inject(hint).body, std::nullopt);
  release_writes();
  wait_for_writes();
  EXPECT_EQ(inject(hint).body, second.body);
}

TEST_F(ContextHandlerTest, APlaceBuiltAtTheCurrentGenerationIsKeptUntilTheNextPublication) {
  const auto now = clock_.wall_ms();
  // Seeds one file at the place and publishes, then builds the place with a first request and a
  // drain.
  on_loop([now](Daemon& daemon) {
    ContextSeed seed(daemon.store, now);
    seed.seen_in_session(seed.node("file", "parser.rs"), "claude", "s-1", "/home/me/proj");
    warm_and_publish(daemon, now);
  });
  const auto hint = place("/home/me/proj");
  inject(hint);
  wait_for_writes();
  const auto built = inject(hint).body;
  ASSERT_TRUE(built.has_value());

  // New work at the place, ranked but not published: the requests' work scopes keep the built
  // context instead of building the place again.
  on_loop([now](Daemon& daemon) {
    ContextSeed seed(daemon.store, now);
    seed.seen_in_session(seed.node("file", "lexer.rs"), "claude", "s-2", "/home/me/proj");
    // Ranks the new work and swaps the ranking cache under its lock without publishing, so the
    // injection generation stays where it was.
    auto warmed = vesk_graph::RankingCache::warm(daemon.store);
    ASSERT_TRUE(warmed) << warmed.error().message();
    **daemon.shared->ranking.lock() = std::move(*warmed);
  });
  wait_for_writes();
  // The request queues a work scope, but the place was built at the current generation, so the
  // same body is served after each drain.
  EXPECT_EQ(inject(hint).body, built);
  wait_for_writes();
  EXPECT_EQ(inject(hint).body, built);

  // The next publication lets the place be built again, with the new work.
  on_loop([now](Daemon& daemon) { daemon.rebuild_injection(now); });
  // After the publication the first request finds the place stale and queues a build, and the
  // drain builds it again from the new ranking.
  inject(hint);
  wait_for_writes();
  const auto rebuilt = inject(hint).body;
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_NE(rebuilt->find("lexer.rs"), std::string::npos) << *rebuilt;
}

// Each request that fits queues two writes, its work scope and its package, until
// kQueuedContextWritesMax writes are waiting; later requests queue nothing. If the limit were 8,
// the first 4 requests would fill it, so served counts 4 of the 8 hand-outs.
TEST_F(ContextHandlerTest, WritesLeftByInjectAreBoundedWhileTheLoopIsBusy) {
  seed_global_context();
  hold_writes();
  // Each request queues its work scope and its package.
  for (std::uint32_t i = 0; i < kQueuedContextWritesMax; ++i) {
    const auto reply = inject();
    ASSERT_TRUE(reply.body.has_value());
    // A request past the limit still answers with a body and a package id, but nothing is recorded
    // for it.
    EXPECT_TRUE(reply.package_id.has_value()) << "the reply names its package even when it is not recorded";
  }
  EXPECT_EQ(daemon_->write_rx.len(), kQueuedContextWritesMax);
  EXPECT_EQ(served(*shared_), kQueuedContextWritesMax / 2);
  release_writes();
  wait_for_writes();
  // The queued-writes counter falls back to zero once the loop has run every held write.
  EXPECT_EQ(shared_->context_writes_queued.load(), 0u);
  // Once drained, requests queue again.
  hold_writes();
  inject();
  // Two writes: the work scope and the package of one request.
  EXPECT_EQ(daemon_->write_rx.len(), 2u);
  release_writes();
}

TEST_F(ContextHandlerTest, PendingScopesKeepEachKeyOnceAndTheNewestSixtyFour) {
  hold_writes();
  // Sessions s-0 to s-64 are 65 keys. Only the newest 64 are kept, so s-0 is dropped and the front
  // is s-1.
  for (int i = 0; i <= 64; ++i) inject(place("/home/me/proj", "s-" + std::to_string(i)));
  // Repeating s-64 adds no second entry.
  inject(place("/home/me/proj", "s-64"));   // already pending
  inject(place("/home/me/proj", std::nullopt));  // no session: not left pending
  std::vector<std::string> keys;
  {
    auto pending = shared_->pending_scopes.lock();
    ASSERT_TRUE(pending);
    // Keys come out in the order they were first queued.
    for (const auto& [key, hint] : **pending) keys.push_back(key);
  }
  ASSERT_EQ(keys.size(), 64u);
  EXPECT_EQ(keys.front(), scope_key_hash(place("/home/me/proj", "s-1")));
  EXPECT_EQ(keys.back(), scope_key_hash(place("/home/me/proj", "s-64")));

  // The loop resolves them without the queued writes having run.
  on_loop([](Daemon& daemon) { daemon.resolve_pending_scopes(); });
  auto store = reader();
  for (const auto& key : {keys.front(), keys.back()}) {
    const auto scope = store.work_scope(key);
    ASSERT_TRUE(scope && *scope) << key;
    EXPECT_EQ((*scope)->actor_kind, "agent");
    EXPECT_EQ((*scope)->actor_id, "claude");
  }
  EXPECT_TRUE(shared_->pending_scopes.lock().value()->empty());
  release_writes();
}

// A build is stamped with the rules generation and the injection generation it started from.
// install_if_current installs it only if neither has moved; otherwise the served context stays.
TEST_F(ContextHandlerTest, ABuildFromRulesOrContextsSupersededMeanwhileIsNotInstalled) {
  seed_global_context();
  const auto served_body = inject().body;
  ASSERT_TRUE(served_body.has_value());
  struct Case {
    const char* name;
    bool swap_rules;
    bool publish;
    bool installed;
  };
  const Case cases[] = {
      {"nothing changed since the build started", false, false, true},
      {"the privacy rules were swapped", true, false, false},
      {"a context was published", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rebuild that the served transitions asked for has run: nothing else installs meanwhile.
    wait_for_writes();
    const bool installed = on_loop([&](Daemon& daemon) {
      auto& shared = *daemon.shared;
      const auto rules = rules_with_generation(shared);
      // The stamp is taken before either change, as it would be at the start of a build.
      const BuildStamp stamp{rules->generation, shared.injection_generation.load()};
      if (c.swap_rules) {
        EXPECT_TRUE(install_rules(shared, rules->rules));
      }
      if (c.publish) {
        // Republishing a copy of the current injection is enough to leave the stamp behind.
        auto current = **shared.injection.lock();
        daemon.publish_injection(std::move(current));
      }
      vesk_graph::inject::Injection stale;
      stale.text = "stale context\n";
      return install_if_current(shared, std::move(stale), stamp);
    });
    EXPECT_EQ(installed, c.installed);
    EXPECT_EQ(inject().body, c.installed ? std::optional<std::string>("stale context\n") : served_body);
    // A rebuild after every case restores the served body, so the next case starts from the same
    // context.
    on_loop([now = clock_.wall_ms()](Daemon& daemon) { daemon.rebuild_injection(now); });
    EXPECT_EQ(inject().body, served_body);
  }
}

TEST_F(ContextHandlerTest, TheRebuildAskedForByServedTransitionsRunsOnceWithTheRulesOfItsTime) {
  seed_global_context();
  hold_writes();
  // The served body includes a resolved transition, so serving it sets the rebuild flag; writes
  // are held, so the rebuild waits in the queue.
  const auto first = inject();
  ASSERT_NE(first.body->find("Resolved: Ship"), std::string::npos) << *first.body;
  inject();
  EXPECT_TRUE(shared_->context_rebuild_wanted.load());
  // The editor is excluded before the loop gets to the rebuild.
  on_loop([](Daemon& daemon) {
    // Rules excluding the com.editor bundle are installed after the request but before the rebuild
    // runs, so the rebuild must read the rules of its own time.
    auto rules = std::make_shared<vesk_store::blocklist::Blocklist>(std::vector<vesk_store::blocklist::Rule>{
        {.pattern = "com.editor", .allow = false, .kind = vesk_store::blocklist::RuleKind::bundle_id}});
    EXPECT_TRUE(install_rules(*daemon.shared, std::move(rules)));
  });
  const auto generation = shared_->injection_generation.load();
  release_writes();
  wait_for_writes();
  EXPECT_FALSE(shared_->context_rebuild_wanted.load());
  // The rebuild clears the flag without moving the injection generation, so places built at that
  // generation are not made stale.
  EXPECT_EQ(shared_->injection_generation.load(), generation) << "scoped contexts stay current";
  const auto rebuilt = inject();
  // Once the editor is excluded, the task no longer appears in the rebuilt context.
  EXPECT_EQ(rebuilt.body.value_or("").find("Ship the graph component"), std::string::npos) << rebuilt.body.value_or("");
}

TEST_F(ContextHandlerTest, CandidatesListANodeOnceAtItsFirstPlace) {
  seed_global_context();
  // Both lists are read on the loop thread, under the ranking lock, at the same wall time.
  const auto candidates = on_loop([now = clock_.wall_ms()](Daemon& daemon) {
    return context::context_candidates(**daemon.shared->ranking.lock(), now);
  });
  const auto top = on_loop([now = clock_.wall_ms()](Daemon& daemon) {
    return (*daemon.shared->ranking.lock())->top(now, context::kTopCandidates);
  });
  // The task and the decision rank among the best and are also the best of their types.
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(candidates, top);
}

}  // namespace
}  // namespace vesk_daemon::testing
