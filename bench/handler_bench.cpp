// Round trips of the daemon's request handler over the real control socket, on a memory of 100,000
// nodes (100,000 frames with 1,000,000 recognised lines and 1,000,000 sightings up to now, plus
// coding-agent sessions in 20 directories that mention the first 2,000 nodes).
//
// The handler is the daemon's own (socket::make_socket_answerer) behind the real socket server in a
// temporary HOME, with a thread standing in for the main loop that executes the queued writes on
// the daemon record (tests/handler_rig.h, shared with the handler tests). The data is written with
// direct SQL before the first benchmark, the ranking cache warmed and the current agent context
// published; nothing is kept between runs.
//
// Each figure is one round trip on a connection already open: from writing the request line to
// having read the whole reply line (decoding the reply is not counted). p50_ms / p99_ms / max_ms are
// the percentiles over the benchmark's iterations.
// - BM_Inject: the agent-context request of a session hook, scoped {agent, session_id, cwd} to a
//   directory the sessions worked in, or global (an agent name alone). Arg 1: idle, or with the
//   loop thread rebuilding the current context without pause (rebuilds / rebuild_ms say how many
//   and how long). `bodies` is the share of replies that carried a context: every rebuild makes the
//   scoped context stale until the loop builds it again for the next request's work scope.
// - BM_InjectFreshConnection: the same scoped request on a new connection each time, as the hook
//   sends it (connect, request, reply, close), for information.
// - BM_Top (limit 20), BM_Search (the most common label word, limit 20; `nodes` found), BM_Status.
//
// Before each benchmark the loop executes every write the requests so far left queued (each
// agent-context request queues its work scope); a line on stderr says how long that took.
//
// Run (Release build): build/bench/handler-bench
//   --benchmark_counters_tabular=true to line the counters up; --benchmark_filter=Inject for one.
//
// Figures on a shared 8-core machine at a load of 8 falling to 0, p50 / p99 ms: inject scoped 0.050 /
// 0.110 idle, 0.035 / 0.109 rebuilding (17% of the replies carried a context: the place goes stale
// at each rebuild until the loop runs its next work scope); inject global 0.122 / 0.278 idle, 0.087 /
// 0.149 rebuilding (max 8.8); on a fresh connection 0.14 / 0.71; top 2.9 / 3.3; search 382 / 404
// (counting the sightings of every frame that shows the word); status 62 / 67. The writes the
// requests leave queued take the loop 0.1 to 0.7 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_graph_data.h"
#include "bench_store.h"
#include "bench_text.h"
#include "handler_rig.h"
#include "vesk_daemon/clock.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_proto/client.h"
#include "vesk_testing/raw_client.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"

namespace {

using vesk_bench::check;
using vesk_bench::must;
using vesk_server::proto::Request;
using vesk_server::proto::Response;
using vesk_server::proto::WorkScopeHint;
using Clock = std::chrono::steady_clock;

// The directories the coding-agent sessions worked in; requests are scoped to the first.
constexpr int kDirectories = 20;
constexpr int kMentionedNodes = 2'000;

std::string directory(int p) { return fmt::format("/home/u/src/project-{}", p); }

// The scope a session hook sends.
WorkScopeHint hook_scope() {
  WorkScopeHint hint;
  hint.agent = "claude";
  hint.session_id = "bench-session";
  hint.cwd = directory(1);
  return hint;
}

WorkScopeHint agent_only() {
  WorkScopeHint hint;
  hint.agent = "claude";
  return hint;
}

std::string line_of(const Request& request) { return request.serialize() + '\n'; }

struct World {
  vesk_testing::TempHome home;
  std::int64_t now = vesk_daemon::now_ms();  // the data ends here; the handler reads the real clock
  vesk_bench::BenchStore bench{"handler-bench", now};
  vesk_bench::Vocabulary vocab{4'000};
  std::shared_ptr<vesk_daemon::SharedState> shared;
  std::unique_ptr<vesk_daemon::testing::HandlerRig> rig;

  World() {
    const auto started = Clock::now();
    build();
    fmt::print(stderr, "handler-bench: memory written in {:.1f} s\n",
               std::chrono::duration<double>(Clock::now() - started).count());
    auto& store = *bench.store;
    check(store.seed_builtin_blocklist(now).has_value(), "builtin rules");
    check(store.config_set("onboarding.completed_at_ms", "1", now).has_value(), "onboarding");
    auto rules = must(store.load_blocklist(), "rules");
    auto engine_key = must(vesk_store::key::SqlKey::fetch_or_create("vesk.store.engine", bench.keychain), "engine key");
    auto engine = vesk_engine_store::EngineStore::open(bench.dir / "engine.db", engine_key);
    check(engine.has_value(), "engine");
    shared = std::make_shared<vesk_daemon::SharedState>(
        std::move(*engine), std::make_shared<const vesk_store::blocklist::Blocklist>(std::move(rules)));
    **shared->ranking.lock() = must(vesk_graph::RankingCache::warm(store), "warm");

    std::filesystem::create_directories(home.data_dir());
    auto serving = must(vesk_store::StoreReader::open_serving(bench.dir / "user.db", *bench.key), "serving reader");
    auto started_rig = vesk_daemon::testing::HandlerRig::start({.store = std::move(store),
                                                                .serving = std::move(serving),
                                                                .shared = shared,
                                                                .steps = std::make_unique<vesk_daemon::LoopSteps>(),
                                                                .clock = &vesk_daemon::LoopClock::system(),
                                                                .check = nullptr,  // reads only
                                                                .write_wait = vesk_daemon::socket::kWriteWait});
    if (!started_rig) vesk_bench::die("handler rig", started_rig.error());
    rig = std::move(*started_rig);
    bench.store.reset();

    rig->on_loop([](vesk_daemon::Daemon& daemon) { daemon.rebuild_injection(daemon.clock.wall_ms()); });
    // The first scoped request leaves its work scope for the loop, which builds the place's context.
    check(vesk_testing::wait_until([&] {
            auto reply = vesk_server::request(rig->socket_path(), Request::Inject{hook_scope()}, std::chrono::seconds(30));
            const auto* injected = reply ? reply->get_if<Response::Inject>() : nullptr;
            return injected != nullptr && injected->body.has_value();
          }),
          "a scoped context");
  }

  void build() {
    const auto screen = bench.open_display_segment(0, now);
    std::mt19937_64 rng(42);
    vesk_bench::write_graph_data(bench.db(), vocab, rng, screen.display_id, screen.segment_id, now);
    write_agent_mentions();
  }

  // Coding-agent sessions in 20 directories, their messages of the last day mentioning the first
  // 2,000 nodes.
  void write_agent_mentions() {
    auto& db = bench.db();
    check(db.exec("BEGIN").has_value(), "begin");
    auto session = db.prepare(
        "INSERT INTO agent_sessions (id, agent, external_id, source_path, cwd, started_at_ms, ingested_at_ms) "
        "VALUES (?1, 'claude', ?2, '/t/s.jsonl', ?3, ?4, ?4)");
    auto message = db.prepare(
        "INSERT INTO session_messages (id, session_id, seq, role, text, observed_at_ms) "
        "VALUES (?1, ?2, 0, 'user', 'x', ?3)");
    auto mention = db.prepare(
        "INSERT INTO sightings (node_id, session_message_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES (?1, ?2, ?3, 'agent_session', 'bench-1', ?4)");
    check(session && message && mention, "prepare agent mentions");
    const std::int64_t day_ago = now - 86'400'000;
    for (int p = 1; p <= kDirectories; ++p) {
      check(session->execute(p, fmt::format("mention-{}", p), directory(p), day_ago).has_value(), "session");
      check(message->execute(p, p, day_ago).has_value(), "message");
    }
    for (int node = 1; node <= kMentionedNodes; ++node) {
      check(mention->execute(node, node % kDirectories + 1, day_ago + node, fmt::format("mention-{}", node)).has_value(),
            "mention");
    }
    check(db.exec("COMMIT").has_value(), "commit");
  }
};

World& world() {
  static World w;
  return w;
}

// Waits until the loop has executed every write the requests so far left queued, so that each
// benchmark starts from a loop at rest; says how long that took when it was not at once.
void settle(World& w) {
  const auto started = Clock::now();
  const auto& daemon = w.rig->daemon();
  check(vesk_testing::wait_until([&] { return daemon.write_rx.len() == 0 && w.shared->context_writes_queued.load() == 0; },
                                 std::chrono::minutes(10)),
        "the loop executing the queued writes");
  const auto took = std::chrono::duration<double>(Clock::now() - started).count();
  if (took > 0.1) fmt::print(stderr, "handler-bench: the loop took {:.1f} s for the writes left queued\n", took);
}

// Round-trip times in milliseconds, reported as percentiles.
class RoundTrips {
 public:
  void add(Clock::duration took) { ms_.push_back(std::chrono::duration<double, std::milli>(took).count()); }
  void report(benchmark::State& state) {
    if (ms_.empty()) return;
    std::ranges::sort(ms_);
    auto at = [&](double q) { return ms_[static_cast<std::size_t>(q * static_cast<double>(ms_.size() - 1))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms_.back();
  }

 private:
  std::vector<double> ms_;
};

// One connection to the handler; each exchange is timed from the request line to the reply line.
class Connection {
 public:
  explicit Connection(const std::filesystem::path& socket) : client_(socket) {
    check(client_.connected(), "connect");
  }

  Response exchange(const std::string& line, RoundTrips& times) {
    const auto started = Clock::now();
    client_.send(line);
    auto reply = client_.line(std::chrono::seconds(30));
    times.add(Clock::now() - started);
    if (!reply) vesk_bench::die("handler-bench", "no reply line");
    auto decoded = Response::deserialize(*reply);
    if (!decoded) vesk_bench::die("handler-bench", decoded.error().text());
    if (const auto* error = decoded->get_if<Response::Error>()) vesk_bench::die("handler-bench", error->message);
    return std::move(*decoded);
  }

 private:
  vesk_testing::RawClient client_;
};

// The loop thread rebuilding the current agent context without pause, executing the queued writes
// between two rebuilds as the loop's turn does, until destroyed.
class BackgroundRebuild {
 public:
  explicit BackgroundRebuild(vesk_daemon::testing::HandlerRig& rig) {
    rig.post([this](vesk_daemon::Daemon& daemon) {
      while (!stop_.load()) {
        const auto started = Clock::now();
        daemon.rebuild_injection(daemon.clock.wall_ms());
        busy_ += Clock::now() - started;
        ++rebuilds_;
        daemon.serve_writes();
      }
      done_.set_value();
    });
    // Measured only once the rebuilding has begun.
    check(vesk_testing::wait_until([&] { return rebuilds_.load() > 0; }), "a first background rebuild");
  }
  ~BackgroundRebuild() { stop(); }

  // Ends the rebuilding once the rebuild under way is done; later calls do nothing.
  void stop() {
    if (stop_.exchange(true)) return;
    done_.get_future().wait();
  }

  // After stop: the figures are final once the loop left the rebuilding.
  void report(benchmark::State& state) const {
    const auto n = rebuilds_.load();
    state.counters["rebuilds"] = static_cast<double>(n);
    state.counters["rebuild_ms"] = n == 0 ? 0.0 : std::chrono::duration<double, std::milli>(busy_).count() / n;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> rebuilds_{0};
  Clock::duration busy_{};  // written by the loop thread, read after stop
  std::promise<void> done_;
};

// Args: scope (0 the hook's place, 1 global), setting (0 idle, 1 rebuilding in the background).
void BM_Inject(benchmark::State& state) {
  auto& w = world();
  const bool global = state.range(0) == 1;
  const std::string line = line_of(Request::Inject{global ? agent_only() : hook_scope()});
  settle(w);
  std::unique_ptr<BackgroundRebuild> rebuilding;
  if (state.range(1) == 1) rebuilding = std::make_unique<BackgroundRebuild>(*w.rig);
  Connection connection(w.rig->socket_path());
  RoundTrips times;
  std::size_t bodies = 0;
  for (auto _ : state) {
    const auto reply = connection.exchange(line, times);
    const auto* injected = reply.get_if<Response::Inject>();
    if (injected == nullptr) vesk_bench::die("inject", "not an inject reply");
    bodies += injected->body.has_value() ? 1 : 0;
  }
  times.report(state);
  state.counters["bodies"] = static_cast<double>(bodies) / static_cast<double>(state.iterations());
  if (rebuilding) {
    rebuilding->stop();
    rebuilding->report(state);
  }
}
BENCHMARK(BM_Inject)->ArgNames({"global", "rebuilding"})->ArgsProduct({{0, 1}, {0}})->Iterations(2'000)->Unit(benchmark::kMicrosecond);
// Requests for a few seconds of wall time, so that they meet many rebuilds.
BENCHMARK(BM_Inject)
    ->ArgNames({"global", "rebuilding"})
    ->ArgsProduct({{0, 1}, {1}})
    ->MinTime(5.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_InjectFreshConnection(benchmark::State& state) {
  auto& w = world();
  settle(w);
  const Request request = Request::Inject{hook_scope()};
  RoundTrips times;
  for (auto _ : state) {
    const auto started = Clock::now();
    auto reply = vesk_server::request(w.rig->socket_path(), request, std::chrono::seconds(30));
    times.add(Clock::now() - started);
    if (!reply || reply->get_if<Response::Inject>() == nullptr) vesk_bench::die("inject", "no inject reply");
  }
  times.report(state);
}
BENCHMARK(BM_InjectFreshConnection)->Iterations(1'000)->Unit(benchmark::kMicrosecond);

// One read request, repeated; `nodes` counts the nodes of the last reply.
template <class Reply>
void read_round_trips(benchmark::State& state, const Request& request) {
  auto& w = world();
  settle(w);
  const std::string line = line_of(request);
  Connection connection(w.rig->socket_path());
  RoundTrips times;
  constexpr bool kLists = requires(const Reply& r) { r.nodes.size(); };
  std::size_t nodes = 0;
  for (auto _ : state) {
    const auto reply = connection.exchange(line, times);
    const auto* read = reply.get_if<Reply>();
    if (read == nullptr) vesk_bench::die("handler-bench", "unexpected reply kind");
    if constexpr (kLists) nodes = read->nodes.size();
  }
  times.report(state);
  if constexpr (kLists) state.counters["nodes"] = static_cast<double>(nodes);
}

void BM_Top(benchmark::State& state) { read_round_trips<Response::Top>(state, Request::Top{}); }
BENCHMARK(BM_Top)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
  Request::Search search;
  search.query = world().vocab.words[0];
  read_round_trips<Response::Search>(state, search);
}
BENCHMARK(BM_Search)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Status(benchmark::State& state) { read_round_trips<Response::Status>(state, Request::Status{}); }
BENCHMARK(BM_Status)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
