// A daemon record on real stores in a private folder, with the passes joined to it and every
// hosted client pointed at one fake provider; frames of recognised text to feed the passes.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "keychain_fixture.h"
#include "loop_fixture.h"
#include "vesk_daemon/daemon_steps.h"
#include "vesk_embed/hosted.h"
#include "vesk_relate/hosted/hosted.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_testing/fake_http.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {

// Passed as the credential to the hosted embedder, the hosted relation extractor and the profile
// settings, so every hosted client in the fixture carries this same key.
inline constexpr std::string_view kProviderKey = "sk-test-provider-key";

// Every member is built fresh for each test, so each test gets its own folder, keychain, fake
// provider, fake clock and daemon. The members are public so that case tables in the tests can
// arrange through them.
class PassesTest : public ::testing::Test {
  // Open to the case tables of the tests, which arrange through it.
 public:
  // The user store and the engine store each take their key from the fake keychain, and the Daemon
  // then takes ownership of the opened Store. An ASSERT failing here leaves SetUp early, and the
  // later members stay unset.
  void SetUp() override {
    auto user_key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user", keychain_);
    ASSERT_TRUE(user_key);
    auto opened = vesk_store::Store::open(dir_ / "user.db", *user_key, 1'700'000'000'000);
    ASSERT_TRUE(opened) << opened.error().message();
    // A second handle on the same user.db with the same key. Other code reads the store through it
    // while the daemon writes through its own Store.
    auto reader = vesk_store::StoreReader::open_serving(dir_ / "user.db", *user_key);
    ASSERT_TRUE(reader) << reader.error().message();
    reader_ = std::make_shared<vesk_base::Guarded<vesk_store::StoreReader>>(std::move(*reader));
    auto engine_key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.engine", keychain_);
    ASSERT_TRUE(engine_key);
    auto engine = vesk_engine_store::EngineStore::open(dir_ / "engine.db", *engine_key);
    ASSERT_TRUE(engine) << engine.error().message();
    // The shared state starts with an empty blocklist, so nothing is blocked until block_app swaps
    // in a rule.
    shared_ = std::make_shared<SharedState>(std::move(*engine), std::make_shared<const vesk_store::blocklist::Blocklist>());

    // Both hosted clients point at the one fake server on different paths, so request_count and
    // requests() count embedding calls and relation calls together.
    relate_config_.url = fake_.url("/v1/messages");
    embed_config_.url = fake_.url("/inference/v1/embeddings");
    embed_config_.dim = 4;
    PassSettings settings{.access = world_.access(), .relate = relate_config_, .embed = embed_config_};
    // steps_ is taken before the unique_ptr moves into the Daemon. The raw pointer stays valid for
    // as long as daemon_ owns the steps.
    auto steps = std::make_unique<DaemonSteps>(std::make_unique<LoopSteps>(), reader_, std::move(settings));
    steps_ = steps.get();

    // Each channel's receiving end goes to the daemon, and the sending end stays in a fixture
    // member.
    auto [write_tx, write_rx] = vesk_base::channel::unbounded<WriteJob>();
    writes_.emplace(std::move(write_tx));
    auto [lifecycle_tx, lifecycle_rx] = vesk_base::channel::unbounded<vesk_capture::lifecycle::Event>();
    lifecycle_tx_.emplace(std::move(lifecycle_tx));
    // idle_after_ms 300'000 is five minutes and profile_first is 600 seconds, that is ten minutes.
    // The daemon reads time from the fake clock_, and force_active stays false.
    daemon_ = std::make_unique<Daemon>(DaemonParts{
        .store = std::move(*opened),
        .shared = shared_,
        .write_rx = std::move(write_rx),
        .lifecycle_rx = std::move(lifecycle_rx),
        .idle_after_ms = 300'000,
        .profile_first = std::chrono::seconds(600),
        .embedder = std::make_shared<const vesk_embed::hosted::Hosted>(
            vesk_embed::hosted::Hosted::create(embed_config_, std::string(kProviderKey)).value()),
        .relation_extractor = std::make_shared<const vesk_relate::hosted::Hosted>(
            vesk_relate::hosted::Hosted::create(relate_config_, std::string(kProviderKey)).value()),
        .profile_settings = std::pair{relate_config_, std::string(kProviderKey)},
        .force_active = false,
        .steps = std::move(steps),
        .clock = &clock_,
        .poll_input = [](std::int64_t now, std::int64_t, bool&) {
          // Every poll yields exactly one tick stamped with the poll's own time. The second
          // argument and the bool flag are ignored.
          return std::vector<vesk_capture::lifecycle::Event>{vesk_capture::lifecycle::Event::tick(now)};
        },
    });
    // Marks onboarding as done before any display or frame is written.
    onboard();

    // The display is 1920×1080, the same size that frame() gives as each frame's source size.
    auto display = store().upsert_display(
        vesk_store::archive::DisplayInfo{.display_uuid = "display-a", .width_px = 1920, .height_px = 1080}, 1);
    ASSERT_TRUE(display);
    display_ = *display;
    auto segment = store().open_segment(display_, 0, "seg");
    ASSERT_TRUE(segment);
    segment_ = *segment;
  }

  vesk_store::Store& store() { return daemon_->store; }
  DaemonSteps& steps() { return *steps_; }
  std::int64_t now() { return clock_.wall_ms(); }

  // An ASSERT inside a void helper only returns from the helper. The test itself keeps running,
  // with the failure recorded.
  void onboard() { ASSERT_TRUE(store().config_set("onboarding.completed_at_ms", "1", 1)); }
  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(store().config_set(key, value, 1)); }

  // A frame of the application captured at `at_ms` with the lines as recognised text.
  vesk_types::FrameId frame(std::int64_t at_ms, const std::vector<std::string>& lines,
                            std::string bundle = "com.editor",
                            vesk_types::TriggerKind trigger = vesk_types::TriggerKind::app_switch) {
    // Every frame is filed on the one display and segment from SetUp, with app name "Editor" and
    // title "notes". Only the time, bundle and trigger vary.
    auto id = store().insert_frame(vesk_store::archive::NewFrame{.segment_id = segment_,
                                                                 .captured_at_ms = at_ms,
                                                                 .display_id = display_,
                                                                 .app_bundle_id = std::move(bundle),
                                                                 .app_name = "Editor",
                                                                 .window_title = "notes",
                                                                 .trigger_kind = trigger,
                                                                 .src_width_px = 1920,
                                                                 .src_height_px = 1080});
    EXPECT_TRUE(id) << id.error().message();
    // With no lines the frame is stored without recognised text. The projects test uses this for
    // its filler frames.
    if (lines.empty()) return *id;
    std::vector<vesk_store::archive::NewTextLine> text;
    // Line i is placed at y = 0.01·i with width 0.5 and height 0.01. For example, three lines sit
    // at y 0, 0.01 and 0.02, stacked without overlap.
    for (std::size_t i = 0; i < lines.size(); ++i)
      text.push_back({.text = lines[i], .y = 0.01 * static_cast<double>(i), .w = 0.5, .h = 0.01});
    auto filed = store().insert_frame_text(*id, text, "test", at_ms);
    EXPECT_TRUE(filed) << filed.error().message();
    return *id;
  }

  // Replaces the privacy rules with one that blocks the application.
  void block_app(std::string bundle_id) {
    // The whole list is replaced, so a second call drops the first application's rule. The lock is
    // held only for the swap.
    auto rules = std::make_shared<const vesk_store::blocklist::Blocklist>(std::vector<vesk_store::blocklist::Rule>{
        vesk_store::blocklist::Rule{.pattern = std::move(bundle_id), .kind = vesk_store::blocklist::RuleKind::bundle_id}});
    **shared_->blocklist.lock() = std::move(rules);
  }

  // A Messages API reply whose text continues the request's prefill.
  static std::string text_reply(std::string_view text) {
    // The body is a single text block ending with stop_reason end_turn. It is what the fake
    // provider hands back for the next request.
    nlohmann::json reply = {{"type", "message"},
                            {"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
                            {"stop_reason", "end_turn"}};
    return reply.dump();
  }

  // Turns the loop until `done` holds; the fake clock moves only by the loop's own waits.
  bool turn_until(const std::function<bool()>& done) {
    // Each poll runs one daemon turn and then checks `done`. The clock advances only through waits
    // the loop itself makes.
    return vesk_testing::wait_until([&] {
      daemon_->turn();
      return done();
    });
  }

  // The status lines written while `body` runs.
  static std::vector<std::string> lines_of(const std::function<void()>& body) { return stderr_lines_of(body); }

  // The status lines of one pass: started, then collected until it is idle again.
  std::vector<std::string> run_until_idle(const std::function<void()>& start, const std::function<void()>& collect,
                                          const std::function<bool()>& running) {
    // In each poll, collect runs before running() is checked. A reply that ends the pass is
    // therefore collected in the same poll that sees the pass stop.
    return lines_of([&] {
      start();
      ASSERT_TRUE(vesk_testing::wait_until([&] {
        collect();
        return !running();
      }));
    });
  }

  // The backfill of the hourly turn reads agent history below HOME: an empty one.
  vesk_testing::TempHome home_;
  vesk_testing::TempDir dir_{"vesk-passes"};
  vesk_platform::keychain::FakeKeychain keychain_;
  vesk_daemon_test::KeychainWorld world_;
  vesk_testing::FakeHttp fake_;
  vesk_relate::hosted::Config relate_config_;
  vesk_embed::hosted::Config embed_config_;
  FakeClock clock_;
  SharedReader reader_;
  std::shared_ptr<SharedState> shared_;
  std::optional<WriteSender> writes_;
  std::optional<vesk_base::channel::Sender<vesk_capture::lifecycle::Event>> lifecycle_tx_;
  // Points into the DaemonSteps owned by daemon_. It is set in SetUp.
  DaemonSteps* steps_ = nullptr;
  std::unique_ptr<Daemon> daemon_;
  // The display and segment ids come from SetUp. Every frame() call files under them.
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
};

}  // namespace vesk_daemon::testing
