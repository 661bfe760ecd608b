// A main loop on real stores in a private folder, driven by a clock the test moves, with steps
// that record when the loop called them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/loop_clock.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/key.h"
#include "store_fixture.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_daemon::testing {

using namespace std::chrono_literals;

// Time moves only when the loop waits or sleeps.
class FakeClock final : public LoopClock {
 public:
  static constexpr std::int64_t kWallStart = 1'750'000'000'000;
  const Instant start = Instant{} + 1000h;

  Instant monotonic() override { return now_; }
  std::int64_t wall_ms() override {
    return kWallStart + std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start).count();
  }
  std::expected<WriteJob, vesk_base::channel::RecvTimeoutError> wait_for_write(
      WriteReceiver& queue, std::chrono::milliseconds limit) override {
    if (during_wait) during_wait();
    if (auto job = queue.try_recv()) return std::move(*job);
    if (queue.is_disconnected()) return std::unexpected(vesk_base::channel::RecvTimeoutError::disconnected);
    waits.push_back(limit);
    now_ += limit;
    return std::unexpected(vesk_base::channel::RecvTimeoutError::timeout);
  }
  void sleep(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    now_ += duration;
  }

  double elapsed_s() const { return std::chrono::duration<double>(now_ - start).count(); }

  // Runs at the start of every wait: what arrives "while the loop waits".
  std::function<void()> during_wait;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::chrono::milliseconds> sleeps;

 private:
  Instant now_ = start;
};

// Each later step records the clock's seconds since start when the loop calls it.
class RecordingSteps final : public LoopSteps {
 public:
  explicit RecordingSteps(FakeClock& clock) : clock_(clock) {}

  std::map<std::string, std::vector<double>> calls;
  // A relation pass started by the loop runs until this many seconds have passed.
  double relate_runs_until = 0;
  Result<std::size_t> drained = std::size_t{0};
  Result<std::uint64_t> backfilled = std::uint64_t{0};
  Result<ProjectsWritten> projects = ProjectsWritten{};
  bool capture_is_running = false;
  std::uint64_t ocr_jobs_left = 0;
  std::vector<vesk_capture::lifecycle::Inhibitor> stopped_for;

  void record(const std::string& step) { calls[step].push_back(clock_.elapsed_s()); }
  std::vector<double> at(const std::string& step) const {
    auto found = calls.find(step);
    return found == calls.end() ? std::vector<double>{} : found->second;
  }

  bool capture_running(const Daemon&) const override { return capture_is_running; }
  void stop_capture(Daemon&, vesk_capture::lifecycle::Inhibitor why) override { stopped_for.push_back(why); }
  Result<std::size_t> drain_frames(Daemon&, std::int64_t) override {
    record("drain_frames");
    return drained;
  }
  std::uint64_t close_ocr_queue(Daemon&) override { return ocr_jobs_left; }
  Result<std::uint64_t> backfill(Daemon&) override {
    record("backfill");
    return backfilled;
  }
  Result<ProjectsWritten> write_projects(Daemon&) override { return projects; }
  void embed_pass(Daemon&, std::int64_t) override { record("embed_pass"); }
  void propose_merges(Daemon&, std::int64_t) override { record("propose_merges"); }
  bool relate_pass_running(const Daemon&) const override { return relate_running_; }
  void collect_relate_pass(Daemon&, std::int64_t) override {
    if (relate_running_ && clock_.elapsed_s() >= relate_runs_until) relate_running_ = false;
  }
  void start_relate_pass(Daemon&, std::int64_t) override {
    record("start_relate_pass");
    relate_running_ = clock_.elapsed_s() < relate_runs_until;
  }
  void learning_pass(Daemon&, std::int64_t) override { record("learning_pass"); }
  void start_profile_pass(Daemon&, std::int64_t) override { record("start_profile_pass"); }
  vesk_server::proto::Response run_write(Daemon&, WriteOp) override {
    record("run_write");
    return vesk_server::proto::Response::ok("written " + std::to_string(calls["run_write"].size()));
  }
  std::optional<vesk_graph::inject::Injection> build_injection(Daemon&, const vesk_store::blocklist::Blocklist&,
                                                                const vesk_graph::RankingCache&, std::int64_t) override {
    record("build_injection");
    return std::nullopt;
  }

 private:
  FakeClock& clock_;
  bool relate_running_ = false;
};

// The lines written to standard error while `body` runs.
inline std::vector<std::string> stderr_lines_of(const std::function<void()>& body) {
  ::testing::internal::CaptureStderr();
  body();
  const std::string text = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vesk_store::Store store = vesk_daemon_test::open_test_store(dir_);
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.engine", keychain_);
    ASSERT_TRUE(key) << key.error().message();
    auto engine = vesk_engine_store::EngineStore::open(dir_ / "engine.db", *key);
    ASSERT_TRUE(engine) << engine.error().message();

    shared_ = std::make_shared<SharedState>(std::move(*engine),
                                            std::make_shared<const vesk_store::blocklist::Blocklist>());
    auto [lifecycle_tx, lifecycle_rx] = vesk_base::channel::unbounded<vesk_capture::lifecycle::Event>();
    lifecycle_tx_.emplace(std::move(lifecycle_tx));
    auto [write_tx, write_rx] = vesk_base::channel::unbounded<WriteJob>();
    writes_.emplace(std::move(write_tx));
    auto steps = std::make_unique<RecordingSteps>(clock_);
    steps_ = steps.get();
    daemon_ = std::make_unique<Daemon>(DaemonParts{
        .store = std::move(store),
        .shared = shared_,
        .write_rx = std::move(write_rx),
        .lifecycle_rx = std::move(lifecycle_rx),
        .idle_after_ms = 300'000,
        .profile_first = 600s,
        .embedder = nullptr,
        .relation_extractor = nullptr,
        .profile_settings = std::nullopt,
        .force_active = false,
        .steps = std::move(steps),
        .clock = &clock_,
        .poll_input = [](std::int64_t now, std::int64_t, bool&) {
          return std::vector<vesk_capture::lifecycle::Event>{vesk_capture::lifecycle::Event::tick(now)};
        },
    });
  }

  // Turns until the clock has passed `seconds` since start.
  void run_for(double seconds) {
    while (clock_.elapsed_s() < seconds) daemon_->turn();
  }

  // The status lines written while `body` runs.
  static std::vector<std::string> lines_of(const std::function<void()>& body) { return stderr_lines_of(body); }

  vesk_testing::TempDir dir_{"vesk-main-loop"};
  vesk_platform::keychain::FakeKeychain keychain_;
  FakeClock clock_;
  std::shared_ptr<SharedState> shared_;
  std::optional<vesk_base::channel::Sender<vesk_capture::lifecycle::Event>> lifecycle_tx_;
  std::optional<WriteSender> writes_;
  RecordingSteps* steps_ = nullptr;
  std::unique_ptr<Daemon> daemon_;
};

}  // namespace vesk_daemon::testing
