// The main loop under a clock the test moves: when each timer's work runs, how long it waits
// between turns, the writes it executes while waiting, garbage collection, growth and totals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "loop_fixture.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/knowledge/node.h"

namespace vesk_daemon::testing {
namespace {

std::vector<double> every(double first, double period, double before) {
  std::vector<double> at;
  for (double t = first; t < before; t += period) at.push_back(t);
  return at;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

using MainLoop = LoopTest;

TEST_F(MainLoop, TimersFireAtTheirOffsetsAndPeriods) {
  const auto lines = lines_of([&] { run_for(3700); });

  EXPECT_EQ(steps_->at("backfill"), (std::vector<double>{20, 3620}));
  EXPECT_EQ(steps_->at("embed_pass"), (std::vector<double>{20, 3620}));
  EXPECT_EQ(steps_->at("start_relate_pass"), every(30, 60, 3700));
  EXPECT_EQ(steps_->at("learning_pass"), (std::vector<double>{300}));
  EXPECT_EQ(steps_->at("propose_merges"), every(300, 300, 3700));
  EXPECT_EQ(steps_->at("start_profile_pass"), (std::vector<double>{600}));
  EXPECT_EQ(steps_->at("build_injection"), every(900, 900, 3700));
  EXPECT_EQ(lines_starting(lines, "[veskd] growth: ").size(), 2u);
  // Nothing was found by the hourly work, so nothing else was printed.
  EXPECT_EQ(lines_starting(lines, "[veskd] growth: ").size(), lines.size());
}

TEST_F(MainLoop, GrowthReportsSizeRateAndShareAtHalfAnHour) {
  const std::int64_t size = daemon_->store.db_bytes().value();
  daemon_->initial_db_bytes = size - 3600;
  const auto before = lines_of([&] { run_for(1799); });
  EXPECT_TRUE(lines_starting(before, "[veskd] growth: ").empty());

  const auto lines = lines_of([&] { run_for(1801); });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[veskd] growth: db " + std::to_string(size) +
                       " B (+3600 B, 7200 B/h) \u00b7 frames 0 \u00b7 text rows 0 \u00b7 distinct 0 (100.0% distinct)"}));
}

TEST_F(MainLoop, ARunningRelationPassHoldsBackTheNextUntilCollected) {
  steps_->relate_runs_until = 250;  // the first pass runs for almost four minutes
  run_for(400);
  // Collected at 250 s, long past its period: the next starts on that turn, then every 60 s.
  EXPECT_EQ(steps_->at("start_relate_pass"), (std::vector<double>{30, 250, 310, 370}));
}

TEST_F(MainLoop, WaitsLongWhenIdleAndShortWhileAnythingIsInFlight) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::chrono::milliseconds wait;
  };
  const std::vector<Case> cases = {
      {"idle", [] {}, 2000ms},
      {"capturing", [&] { shared_->capture.capturing = true; }, 250ms},
      {"frames taken", [&] { steps_->drained = std::size_t{1}; }, 250ms},
      {"frame handling failed", [&] { steps_->drained = std::unexpected(Error("disk full")); }, 250ms},
  };
  for (const auto& c : cases) {
    shared_->capture.capturing = false;
    steps_->drained = std::size_t{0};
    c.arrange();
    clock_.waits.clear();
    const auto lines = lines_of([&] { daemon_->turn(); });
    EXPECT_EQ(clock_.waits, (std::vector<std::chrono::milliseconds>{c.wait})) << c.name;
    EXPECT_EQ(has_line(lines, "[veskd] frame handling failed: disk full"), c.name == "frame handling failed") << c.name;
  }
}

TEST_F(MainLoop, AWriteArrivingDuringTheWaitIsAnsweredAtOnceAndTheQueueDrainedInOrder) {
  std::vector<vesk_base::channel::Receiver<vesk_server::proto::Response>> replies;
  clock_.during_wait = [&] {
    if (!replies.empty()) return;
    for (int i = 0; i < 3; ++i) {
      auto [reply_tx, reply_rx] = vesk_base::channel::bounded<vesk_server::proto::Response>(1);
      ASSERT_TRUE(writes_->send(WriteJob{WriteOp{}, std::move(reply_tx)}));
      replies.push_back(std::move(reply_rx));
    }
    // A requester that gave up: its write is executed all the same.
    auto [gone_tx, gone_rx] = vesk_base::channel::bounded<vesk_server::proto::Response>(1);
    ASSERT_TRUE(writes_->send(WriteJob{WriteOp{}, std::move(gone_tx)}));
  };
  daemon_->turn();

  EXPECT_TRUE(clock_.waits.empty()) << "the wait ended with the first write";
  EXPECT_EQ(steps_->at("run_write"), (std::vector<double>{0, 0, 0, 0}));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    auto reply = replies[i].try_recv();
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(*reply, vesk_server::proto::Response::ok("written " + std::to_string(i + 1)));
  }
}

TEST_F(MainLoop, WithNoWriterLeftTheLoopSleepsInsteadOfWaiting) {
  writes_.reset();
  daemon_->turn();
  EXPECT_TRUE(clock_.waits.empty());
  EXPECT_EQ(clock_.sleeps, (std::vector<std::chrono::milliseconds>{2000ms}));
}

TEST_F(MainLoop, EventsFromTheSleepWatcherReachTheStateMachineAndItsMirror) {
  lifecycle_tx_->send(vesk_capture::lifecycle::Event::Kind::SystemSlept);
  daemon_->turn();
  const auto asleep = 1U << static_cast<unsigned>(vesk_capture::lifecycle::Inhibitor::SystemAsleep);
  EXPECT_NE(shared_->capture.inhibitor_bits.load() & asleep, 0U);
  lifecycle_tx_->send(vesk_capture::lifecycle::Event::Kind::SystemWoke);
  daemon_->turn();
  EXPECT_EQ(shared_->capture.inhibitor_bits.load() & asleep, 0U);
}

TEST_F(MainLoop, HourlyWorkReportsWhatItFoundAndRewarmsOnlyThen) {
  struct Case {
    std::string name;
    Result<std::uint64_t> backfilled;
    Result<ProjectsWritten> projects;
    std::vector<std::string> lines;
    bool rewarmed;
  };
  const std::vector<Case> cases = {
      {"nothing found", std::uint64_t{0}, ProjectsWritten{}, {}, false},
      {"sightings from agent history", std::uint64_t{3}, ProjectsWritten{},
       {"[veskd] backfill: 3 new sighting(s) from agent history"}, true},
      {"projects, one directory shared",
       std::uint64_t{0},
       ProjectsWritten{.projects = 2, .new_sightings = 9, .shared_clusters = 1},
       {"[veskd] 2 project(s), 9 new sighting(s) \u2014 names are in `veskd doctor`",
        "[veskd] 1 cluster(s) shared a directory with another and were written as one project \u2014 the split has "
        "no name to live in"},
       true},
      {"both failed", std::unexpected(Error("no home")), std::unexpected(Error("store busy")),
       {"[veskd] backfill failed: no home", "[veskd] clustering failed: store busy"}, false},
  };
  // Each case runs an hour that holds one hourly run and four rebuilds of the agent context.
  run_for(10);
  for (const auto& c : cases) {
    steps_->backfilled = c.backfilled;
    steps_->projects = c.projects;
    // An entry the store does not have: a re-warm from the store drops it.
    ASSERT_TRUE(shared_->ranking.lock());
    (*shared_->ranking.lock())->record(vesk_types::NodeId{424242}, "topic", clock_.wall_ms(), 3.0);
    const auto generation = shared_->injection_generation.load();
    const auto built = steps_->at("build_injection").size();

    auto lines = lines_of([&] { run_for(clock_.elapsed_s() + 3600); });
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("[veskd] growth: "); });

    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ((*shared_->ranking.lock())->size(), c.rewarmed ? 0u : 1u) << c.name;
    // Every build is published; a re-warm builds once more than the rebuild timer does.
    const std::size_t rebuilds = steps_->at("build_injection").size() - built;
    EXPECT_EQ(shared_->injection_generation.load() - generation, rebuilds) << c.name;
    EXPECT_EQ(rebuilds, 4u + (c.rewarmed ? 1u : 0u)) << c.name;
    (*shared_->ranking.lock())->retire(vesk_types::NodeId{424242});
  }
}

TEST_F(MainLoop, APoisonedRankingLockSkipsTheRebuildAndTheRankedTotals) {
  try {
    auto held = shared_->ranking.lock();
    (*held)->record(vesk_types::NodeId{7}, "topic", clock_.wall_ms(), 3.0);
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(shared_->ranking.is_poisoned());

  daemon_->rebuild_injection(clock_.wall_ms());
  EXPECT_TRUE(steps_->at("build_injection").empty());
  const auto lines = lines_of([&] { daemon_->print_totals(); });
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "[veskd] graph: 0 node write(s), 0 sighting(s), 0 node(s) ranked, 0 frame(s) forgotten by L2");
}

class MainLoopGc : public LoopTest {
 protected:
  // A frame with an image file of `bytes` bytes, captured `age_ms` before the clock's start.
  std::filesystem::path frame_with_image(const std::string& name, std::int64_t age_ms, std::int64_t bytes) {
    auto& store = daemon_->store;
    const auto display = store.upsert_display(
        vesk_store::archive::DisplayInfo{.display_uuid = "display-a", .width_px = 100, .height_px = 100}, 1);
    EXPECT_TRUE(display);
    const auto segment = store.open_segment(*display, 1, "seg-1");
    EXPECT_TRUE(segment);
    const std::string rel_path = "seg-1/" + name + ".heic";
    const auto file = store.frames_dir() / rel_path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << std::string(static_cast<std::size_t>(bytes), 'x');
    auto frame = store.insert_frame(vesk_store::archive::NewFrame{
        .segment_id = *segment,
        .captured_at_ms = FakeClock::kWallStart - age_ms,
        .display_id = *display,
        .image = vesk_store::archive::StoredImage{.rel_path = rel_path, .bytes = bytes, .width_px = 10, .height_px = 10},
        .src_width_px = 10,
        .src_height_px = 10});
    EXPECT_TRUE(frame) << frame.error().message();
    return file;
  }
};

TEST_F(MainLoopGc, RetentionRemovesImagesOlderThanThirtyDaysAtFiveMinutes) {
  const std::int64_t day = 86'400'000;
  const auto old_image = frame_with_image("old", 31 * day, 700);
  const auto recent_image = frame_with_image("recent", 29 * day, 500);

  const auto early = lines_of([&] { run_for(299); });
  EXPECT_TRUE(std::filesystem::exists(old_image));
  const auto lines = lines_of([&] { run_for(301); });
  EXPECT_EQ(lines, (std::vector<std::string>{"[veskd] gc: 1 by retention, 0 by budget, 700 B freed"}));
  EXPECT_FALSE(std::filesystem::exists(old_image));
  EXPECT_TRUE(std::filesystem::exists(recent_image));

  // The next collection finds nothing and says nothing.
  EXPECT_TRUE(lines_of([&] { run_for(601); }).empty());
  EXPECT_TRUE(early.empty());
}

TEST_F(MainLoop, ARunOfZeroSecondsFilesNothingAndPrintsItsTotals) {
  daemon_->initial_db_bytes = daemon_->store.db_bytes().value();
  const auto lines = lines_of([&] { daemon_->run(clock_.monotonic()); });
  EXPECT_TRUE(steps_->at("drain_frames").empty());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("[veskd] growth: db ")) << lines[0];
  EXPECT_EQ(lines[1], "[veskd] stored 0 frame(s), skipped 0");
  EXPECT_EQ(lines[2], "[veskd] graph: 0 node write(s), 0 sighting(s), 0 node(s) ranked, 0 frame(s) forgotten by L2");
}

TEST_F(MainLoop, ShutdownStopsCaptureCountsUnreadFramesAndListsTheRankedTypes) {
  steps_->capture_is_running = true;
  steps_->ocr_jobs_left = 5;
  daemon_->ocr_pending = 3;
  daemon_->ocr_shed_by_trigger = {{vesk_types::TriggerKind::periodic_floor, 2}, {vesk_types::TriggerKind::app_switch, 1}};
  daemon_->frames_stored = 7;
  daemon_->ax_unavailable = 2;
  const auto node = daemon_->store.upsert_node(vesk_store::knowledge::NewNode{
                                                   .node_type = "file",
                                                   .label = "plan.md",
                                                   .display_label = std::nullopt,
                                                   .metadata = std::nullopt,
                                               },
                                               clock_.wall_ms());
  ASSERT_TRUE(node) << node.error().message();
  {
    auto ranking = shared_->ranking.lock();
    ASSERT_TRUE(ranking);
    (*ranking)->record(*node, "file", clock_.wall_ms(), 7.0);
    // Ranked but gone from the store: left out of the list.
    (*ranking)->record(vesk_types::NodeId{node->value + 1000}, "url", clock_.wall_ms(), 10.0);
  }

  const auto lines = lines_of([&] { daemon_->run(clock_.monotonic()); });

  EXPECT_EQ(steps_->stopped_for,
            (std::vector<vesk_capture::lifecycle::Inhibitor>{vesk_capture::lifecycle::Inhibitor::PausedByUser}));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "[veskd] 5 stored frame(s) were not read before shutdown \u2014 their pixels and provenance are kept, their "
            "text is not; `veskd doctor` counts them");
  EXPECT_EQ(lines[1], "[veskd] shed before reading, by trigger: app_switch x1, periodic_floor x2");
  EXPECT_TRUE(lines[2].starts_with("[veskd] growth: ")) << lines[2];
  EXPECT_EQ(lines[3], "[veskd] stored 7 frame(s), skipped 0");
  EXPECT_EQ(lines[4], "[veskd] graph: 0 node write(s), 0 sighting(s), 2 node(s) ranked, 0 frame(s) forgotten by L2");
  EXPECT_EQ(lines[5],
            "[veskd] 2 frame(s) had no readable document \u2014 an empty graph here means accessibility, not an empty "
            "screen");
  EXPECT_TRUE(lines[6].starts_with("[veskd]   ") && lines[6].ends_with("  file")) << lines[6];
  EXPECT_EQ(lines[6].size(), std::string("[veskd]   ").size() + 6 + std::string("  file").size()) << lines[6];
}

}  // namespace
}  // namespace vesk_daemon::testing
