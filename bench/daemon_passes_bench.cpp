// The main loop's longest stall during each background pass of the daemon, on a memory of
// 100,000 nodes (100,000 frames with 1,000,000 recognised lines and 1,000,000 sightings, in work
// sessions of 50 frames, a label vector for every node, coding-agent
// sessions in 20 directories that mention the first 2,000 nodes): the relation,
// profile and embedding passes, merge proposals, agent-history backfill and project clustering.
//
// Each pass is driven through its halves as the loop calls them: the start, then a collect per
// turn until the answer is filed. `stall_ms` is the longest of those main-thread calls (`start_ms`
// the start's, `collect_ms` the longest collect's), `main_ms` their sum and `answer_ms` the time
// from the start to the filed answer (the thread's work). The
// hosted clients are local stand-ins: the network is never what is measured. The vector length is
// VESK_BENCH_DIM (4096, the default embedding model's, when unset).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_graph_data.h"
#include "bench_store.h"
#include "bench_text.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/daemon_steps.h"
#include "vesk_daemon/passes/backfill.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_testing/fake_http.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

namespace {

using vesk_bench::check;
using vesk_bench::must;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kNow = 1'700'000'000'000;

std::size_t vector_length() {
  const char* text = std::getenv("VESK_BENCH_DIM");
  return text != nullptr ? static_cast<std::size_t>(std::strtoul(text, nullptr, 10)) : 4096;
}

// An extractor that names the first two words of each sent line and relates neighbours.
class WordsExtractor final : public vesk_relate::RelationExtractor {
 public:
  std::string_view name() const override { return "relations-bench-1"; }
  std::expected<vesk_relate::Extraction, vesk_relate::RelateError> extract(const vesk_relate::Batch& batch) const override {
    auto counted = extract_counted(batch);
    if (!counted) return std::unexpected(counted.error());
    return std::move(counted->first);
  }
  std::expected<vesk_relate::Counted, vesk_relate::RelateError> extract_counted(
      const vesk_relate::Batch& batch) const override {
    vesk_relate::Extraction out;
    std::string previous;
    for (const auto& text : batch.outbound()) {
      const auto first = text.find(' ');
      const auto second = first == std::string::npos ? first : text.find(' ', first + 1);
      if (second == std::string::npos) continue;
      std::string label = text.substr(0, second);
      out.entities.push_back({label, "topic", vesk_relate::Lifecycle::Open, 0.9});
      if (!previous.empty()) out.relations.push_back({previous, label, "depends_on", std::nullopt, "", "", 0.9});
      previous = std::move(label);
    }
    vesk_relate::hosted::ParseDrops drops;
    drops.entities_seen = out.entities.size();
    drops.relations_seen = out.relations.size();
    return vesk_relate::Counted{std::move(out), drops};
  }
};

// An embedder that answers a fixed vector of the bench's length for every label.
class FixedEmbedder final : public vesk_embed::Embedder {
 public:
  explicit FixedEmbedder(std::size_t dim) : dim_(dim) {}
  std::string_view model() const override { return model_; }
  std::string_view revision() const override { return "bench"; }
  std::size_t dim() const override { return dim_; }
  std::string_view normalization() const override { return "none"; }
  std::expected<std::vector<vesk_embed::Vector>, vesk_embed::EmbedError> embed(
      std::span<const std::string> labels) const override {
    return std::vector<vesk_embed::Vector>(labels.size(), vesk_embed::Vector(dim_, 0.5F));
  }

 private:
  std::size_t dim_;
  std::string model_ = vesk_embed::hosted::Config{}.model;
};

// The process's monotonic clock and waits, with the wall clock standing at the data set's "now".
class BenchClock final : public vesk_daemon::LoopClock {
 public:
  Instant monotonic() override { return Clock::now(); }
  std::int64_t wall_ms() override { return kNow; }
  std::expected<vesk_daemon::WriteJob, vesk_base::channel::RecvTimeoutError> wait_for_write(
      vesk_daemon::WriteReceiver& queue, std::chrono::milliseconds limit) override {
    return vesk_daemon::LoopClock::system().wait_for_write(queue, limit);
  }
  void sleep(std::chrono::milliseconds duration) override { vesk_daemon::LoopClock::system().sleep(duration); }
};

struct World : vesk_bench::BenchStore {
  vesk_testing::TempDir home_dir{"vesk-passes-bench-home"};
  vesk_testing::ScopedEnv home{"HOME", home_dir.path().string()};
  vesk_testing::FakeHttp fake;
  BenchClock clock;  // outlives the daemon that reads it
  std::shared_ptr<vesk_daemon::SharedState> shared;
  std::unique_ptr<vesk_daemon::Daemon> daemon;
  vesk_daemon::DaemonSteps* steps = nullptr;
  std::size_t dim = vector_length();

  World() : BenchStore("daemon-passes", kNow) {
    const auto started = Clock::now();
    build();
    fmt::print(stderr, "daemon-passes-bench: memory written in {:.1f} s\n",
               std::chrono::duration<double>(Clock::now() - started).count());

    auto engine_key = must(vesk_store::key::SqlKey::fetch_or_create("vesk.store.engine", keychain), "engine key");
    auto engine = vesk_engine_store::EngineStore::open(dir / "engine.db", engine_key);
    check(engine.has_value(), "engine");
    shared = std::make_shared<vesk_daemon::SharedState>(std::move(*engine),
                                                        std::make_shared<const vesk_store::blocklist::Blocklist>());
    auto reader = must(vesk_store::StoreReader::open_serving(dir / "user.db", *key), "reader");

    vesk_daemon::KeychainAccess access;
    access.keychain = std::make_shared<vesk_platform::keychain::FakeKeychain>();
    access.now = [] { return Clock::now(); };
    access.sleep = [](Clock::duration) {};
    access.say = [](std::string_view) {};
    vesk_daemon::PassSettings settings{.access = access, .relate = {}, .embed = {}};
    settings.relate.url = fake.url("/v1/messages");
    auto owned = std::make_unique<vesk_daemon::DaemonSteps>(
        std::make_unique<vesk_daemon::LoopSteps>(),
        std::make_shared<vesk_base::Guarded<vesk_store::StoreReader>>(std::move(reader)), settings);
    steps = owned.get();
    auto [write_tx, write_rx] = vesk_base::channel::unbounded<vesk_daemon::WriteJob>();
    auto [lifecycle_tx, lifecycle_rx] = vesk_base::channel::unbounded<vesk_capture::lifecycle::Event>();
    daemon = std::make_unique<vesk_daemon::Daemon>(vesk_daemon::DaemonParts{
        .store = std::move(*store),
        .shared = shared,
        .write_rx = std::move(write_rx),
        .lifecycle_rx = std::move(lifecycle_rx),
        .idle_after_ms = 300'000,
        .profile_first = std::chrono::seconds(600),
        .embedder = std::make_shared<FixedEmbedder>(dim),
        .relation_extractor = std::make_shared<WordsExtractor>(),
        .profile_settings = std::pair{settings.relate, std::string("sk-bench")},
        .force_active = false,
        .steps = std::move(owned),
        .clock = &clock,
        .poll_input = {},
    });
    store.reset();
    check(daemon->store.config_set("onboarding.completed_at_ms", "1", kNow).has_value(), "onboarding");
    auto cache = must(vesk_graph::RankingCache::warm(daemon->store), "warm");
    **shared->ranking.lock() = std::move(cache);
  }

  void build() {
    const auto screen = open_display_segment(0, kNow);
    vesk_bench::Vocabulary vocab(4'000);
    std::mt19937_64 rng(42);
    vesk_bench::write_graph_data(db(), vocab, rng, screen.display_id, screen.segment_id, kNow);
    // Work sessions of 25 minutes: 50 frames begun by a trigger of their own, then 10 taken only
    // because time passed.
    check(db().exec("UPDATE frames SET trigger_kind = 'app_switch' WHERE id % 60 < 50").has_value(), "triggers");
    write_agent_mentions();
    write_vectors();
    write_transcripts(vocab);
  }

  // Coding-agent sessions in 20 directories that mention the first 2,000 nodes: the directories
  // clusters are written into.
  void write_agent_mentions() {
    check(db().exec("BEGIN").has_value(), "begin");
    auto session = db().prepare(
        "INSERT INTO agent_sessions (id, agent, external_id, source_path, cwd, started_at_ms, ingested_at_ms) "
        "VALUES (?1, 'claude-code', ?2, '/t/s.jsonl', ?3, 0, 0)");
    auto message = db().prepare(
        "INSERT INTO session_messages (id, session_id, seq, role, text, observed_at_ms) "
        "VALUES (?1, ?2, 0, 'user', 'x', 0)");
    auto mention = db().prepare(
        "INSERT INTO sightings (node_id, session_message_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES (?1, ?2, 0, 'agent_session', 'bench-1', ?3)");
    check(session && message && mention, "prepare agent mentions");
    for (int p = 1; p <= 20; ++p) {
      check(session->execute(p, fmt::format("mention-{}", p), fmt::format("/home/u/src/project-{}", p)).has_value(),
            "session");
      check(message->execute(p, p).has_value(), "message");
    }
    for (int node = 1; node <= 2'000; ++node) {
      check(mention->execute(node, node % 20 + 1, fmt::format("mention-{}", node)).has_value(), "mention");
    }
    check(db().exec("COMMIT").has_value(), "commit");
  }

  // A vector for every node, near one of a thousand directions: some nodes alike.
  void write_vectors() {
    check(store->register_embedding_model(vesk_embed::hosted::Config{}.model, "bench", static_cast<std::int64_t>(dim),
                                          "none", 0)
              .has_value(),
          "model");
    check(db().exec("BEGIN").has_value(), "begin");
    auto stmt = db().prepare(
        "INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
    check(stmt.has_value(), "prepare vectors");
    std::mt19937_64 rng(9);
    std::normal_distribution<float> noise(0.0F, 1.0F);
    std::vector<std::vector<float>> directions(1'000, std::vector<float>(dim));
    for (auto& d : directions) {
      for (auto& x : d) x = noise(rng);
    }
    std::vector<std::uint8_t> bytes(dim * 4);
    // Most nodes carry a vector from before; the last 64 lack one, for the embedding pass.
    for (int i = 1; i <= 100'000 - 64; ++i) {
      const auto& d = directions[static_cast<std::size_t>(i) % directions.size()];
      for (std::size_t k = 0; k < dim; ++k) {
        const float x = d[k] + 0.3F * noise(rng);
        std::memcpy(bytes.data() + 4 * k, &x, 4);
      }
      check(stmt->execute(i, vesk_embed::hosted::Config{}.model, static_cast<std::int64_t>(dim), bytes, i).has_value(),
            "vector");
    }
    check(db().exec("COMMIT").has_value(), "commit");
    check(db().exec("PRAGMA wal_checkpoint(TRUNCATE)").has_value(), "checkpoint");
  }

  // 200 coding-agent transcripts of 100 messages, each message naming an issue key and a URL.
  void write_transcripts(vesk_bench::Vocabulary& vocab) {
    const auto root = home_dir.path() / ".claude" / "projects" / "bench";
    std::filesystem::create_directories(root);
    for (int f = 0; f < 200; ++f) {
      std::ofstream out(root / fmt::format("session-{}.jsonl", f));
      for (int m = 0; m < 100; ++m) {
        const std::string text = fmt::format("{} {} ACME-{} see https://github.com/acme/{}", vocab.word(),
                                             vocab.word(), f * 100 + m, vocab.word());
        out << nlohmann::json{{"type", m % 2 ? "assistant" : "user"},
                              {"timestamp", fmt::format("2023-11-14T10:{:02}:{:02}.000Z", m / 60, m % 60)},
                              {"cwd", fmt::format("/home/u/src/project-{}", f % 20)},
                              {"message", {{"role", m % 2 ? "assistant" : "user"}, {"content", text}}}}
                   .dump()
            << '\n';
      }
    }
  }
};

World& world() {
  static World w;
  return w;
}

// The main-thread calls of one pass, timed.
struct Stalls {
  double longest_ms = 0;
  double start_ms = 0;
  double collect_ms = 0;
  double main_ms = 0;
  double time(const std::function<void()>& call) {
    const auto started = Clock::now();
    call();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    longest_ms = std::max(longest_ms, ms);
    main_ms += ms;
    return ms;
  }
  void report(benchmark::State& state, Clock::time_point started) const {
    state.counters["stall_ms"] = longest_ms;
    state.counters["start_ms"] = start_ms;
    state.counters["collect_ms"] = collect_ms;
    state.counters["main_ms"] = main_ms;
    state.counters["answer_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  }
};

// Starts a pass and collects it turn by turn until it is idle again.
void drive(benchmark::State& state, const std::function<void()>& start, const std::function<void()>& collect,
           const std::function<bool()>& running) {
  for (auto _ : state) {
    Stalls stalls;
    const auto started = Clock::now();
    stalls.start_ms = stalls.time(start);
    while (running()) {
      stalls.collect_ms = std::max(stalls.collect_ms, stalls.time(collect));
      // The loop's shortest wait between turns.
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    stalls.report(state, started);
  }
}

// A pass with the loop's three calls: start, collect and whether it still runs.
template <class Pass>
void drive_pass(benchmark::State& state, Pass& pass) {
  auto& w = world();
  drive(state, [&] { pass.start(*w.daemon, kNow); }, [&] { (void)pass.collect(*w.daemon, kNow); },
        [&] { return pass.running(); });
}

void BM_RelationPass(benchmark::State& state) { drive_pass(state, world().steps->relate); }
BENCHMARK(BM_RelationPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProfilePass(benchmark::State& state) {
  auto& w = world();
  // A reply citing nothing it was given: the pass reads, sends and files, and stores nothing.
  for (int i = 0; i < 3; ++i) {
    w.fake.reply_json(nlohmann::json{{"content", {{{"type", "text"}, {"text", R"({"text":"x","cites":["none"]}]})"}}}}}
                          .dump());
  }
  drive_pass(state, w.steps->profile);
}
BENCHMARK(BM_ProfilePass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EmbeddingPass(benchmark::State& state) { drive_pass(state, world().steps->embed); }
BENCHMARK(BM_EmbeddingPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MergeProposals(benchmark::State& state) { drive_pass(state, world().steps->merges); }
BENCHMARK(BM_MergeProposals)->Unit(benchmark::kMillisecond)->Iterations(3);

// The hourly backfill as the loop runs it: a first stretch, then one more per turn until the
// history is in. The first run files every transcript; later ones find them unchanged.
void BM_Backfill(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    Stalls stalls;
    const auto started = Clock::now();
    stalls.start_ms = stalls.time([&] { check(w.steps->backfill(*w.daemon).has_value(), "backfill"); });
    std::uint64_t turns = 0;
    for (;;) {
      const double ms = stalls.time([&] { w.steps->collect_background(*w.daemon, kNow); });
      stalls.collect_ms = std::max(stalls.collect_ms, ms);
      ++turns;
      if (!w.steps->backfill_continues()) break;
    }
    state.counters["turns"] = static_cast<double>(turns);
    stalls.report(state, started);
  }
}
BENCHMARK(BM_Backfill)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Backfill)->Name("BM_BackfillUnchanged")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Clustering(benchmark::State& state) {
  auto& w = world();
  std::optional<vesk_daemon::Result<vesk_daemon::ProjectsWritten>> written;
  drive(state, [&] { check(w.steps->write_projects(*w.daemon).has_value(), "clustering"); },
        [&] { written = w.steps->collect_projects(*w.daemon); },
        [&] { return w.steps->projects.running() || !written; });
  state.counters["projects"] = written && *written ? static_cast<double>((*written)->projects) : -1;
}
BENCHMARK(BM_Clustering)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
