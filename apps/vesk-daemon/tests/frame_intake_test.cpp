// Frame intake on synthetic frames over a fake screen: each skip and its reason, each trigger, the
// privacy decision with the window's document, and the image files' names, formats and modes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "capture_fixture.h"

namespace vesk_daemon::testing {
namespace {

using vesk_capture::ax::AxUnavailable;
using vesk_capture::stream::kStatusBlank;
using vesk_capture::stream::kStatusComplete;
using vesk_capture::stream::kStatusIdle;
using vesk_capture::stream::kStatusOther;
using vesk_store::blocklist::RuleKind;

// A stored frame as the archive holds it.
using Row = std::tuple<std::string, std::string, std::string, std::string, std::string>;

class FrameIntakeTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    session_.windows.windows = {app_window("org.example.editor")};
    start_capture();
    ASSERT_TRUE(capture_->control.running());
  }
  Result<std::size_t> drain() { return daemon_->steps->drain_frames(*daemon_, clock_.wall_ms()); }
  // Sends one frame and drains it.
  void take(vesk_capture::stream::Frame frame) {
    send_frame(std::move(frame));
    auto drained = drain();
    ASSERT_TRUE(drained) << drained.error().text();
    EXPECT_EQ(*drained, 1u);
  }
  // trigger, rel_path, image_format, document_url, app_bundle_id ("" for none), oldest first.
  std::vector<Row> rows() {
    return sql()
        .query<Row>("SELECT trigger_kind, coalesce(rel_path, ''), coalesce(image_format, ''), "
                    "coalesce(document_url, ''), coalesce(app_bundle_id, '') FROM frames ORDER BY id")
        .value();
  }
  std::string trigger_of_last() { return std::get<0>(rows().back()); }
  void wait(std::chrono::milliseconds d) { clock_.sleep(d); }
};

TEST_F(FrameIntakeTest, TheChangeDetectorSkipsWhatShowsTooLittleChange) {
  struct Step {
    const char* what;
    std::uint32_t seed;
    std::uint8_t status;
    std::optional<double> dirty;
    std::chrono::milliseconds after;
    bool stored;
  };
  const double area = 64.0 * 48.0;
  const Step steps[] = {
      {"first frame", 1, kStatusComplete, std::nullopt, 0ms, true},
      {"same picture", 1, kStatusComplete, std::nullopt, 1000ms, false},
      {"1% dirty, new picture", 2, kStatusComplete, area * 0.01, 1000ms, false},
      {"1/64 dirty, new picture", 2, kStatusComplete, area / 64, 1000ms, true},
      {"blank", 3, kStatusBlank, std::nullopt, 1000ms, false},
      {"suspended", 3, kStatusOther, std::nullopt, 1000ms, false},
      // 119 999 ms after the last kept frame.
      {"idle just before the floor", 3, kStatusIdle, std::nullopt, 117'999ms, false},
      {"idle at the floor", 2, kStatusIdle, std::nullopt, 1ms, true},
      {"same picture at the floor", 2, kStatusComplete, std::nullopt, 120'000ms, true},
  };
  std::size_t stored = 0;
  std::int64_t unchanged = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    wait(s.after);
    take(frame_of(s.seed, s.status, s.dirty));
    if (s.stored) ++stored;
    else ++unchanged;
    EXPECT_EQ(rows().size(), stored);
    EXPECT_EQ(skips("unchanged", clock_.wall_ms()), unchanged);
  }
  EXPECT_EQ(daemon_->frames_stored, stored);
  EXPECT_EQ(daemon_->frames_skipped, static_cast<std::uint64_t>(unchanged));
}

TEST_F(FrameIntakeTest, TheTriggerFollowsTheWindowAndTheInput) {
  struct Step {
    const char* what;
    std::optional<std::optional<std::string>> window;  // none: no window; inner none: no bundle id
    double idle_seconds;
    const char* trigger;
  };
  const Step steps[] = {
      {"no window after a start", std::nullopt, 60, "periodic_floor"},
      {"first window after the start, another application", std::optional<std::string>("org.example.other"), 60,
       "stream_resume"},
      {"same application, input long ago", std::optional<std::string>("org.example.other"), 60, "input_pause"},
      {"same application, input just now", std::optional<std::string>("org.example.other"), 1, "ax_change"},
      {"another application", std::optional<std::string>("org.example.editor"), 1, "app_switch"},
      {"back to the first application", std::optional<std::string>("org.example.other"), 1, "app_switch"},
      // The rules refuse an application they cannot identify: its window is no provenance.
      {"no bundle identifier", std::optional<std::string>(), 60, "periodic_floor"},
  };
  std::uint32_t seed = 10;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    session_.windows.windows.clear();
    if (s.window) session_.windows.windows.push_back(app_window(*s.window));
    session_.idle_seconds = s.idle_seconds;
    wait(1000ms);
    take(frame_of(++seed));
    EXPECT_EQ(trigger_of_last(), s.trigger);
  }
}

TEST_F(FrameIntakeTest, FramesOfOneDrainShareTheirTimeAndNumberTheirFiles) {
  send_frame(frame_of(1));
  send_frame(frame_of(2));
  auto drained = drain();
  ASSERT_TRUE(drained) << drained.error().text();
  EXPECT_EQ(*drained, 2u);
  session_.jpeg = true;
  wait(1000ms);
  take(frame_of(3));
  session_.encodes = false;
  wait(1000ms);
  take(frame_of(4));

  const auto all = rows();
  ASSERT_EQ(all.size(), 4u);
  const std::int64_t first_ms = FakeClock::kWallStart;
  const std::int64_t segment = capture_->control.segments.at(7).segment;
  EXPECT_EQ(std::get<1>(all[0]), fmt::format("seg-{}/{}-0.heic", segment, first_ms));
  EXPECT_EQ(std::get<1>(all[1]), fmt::format("seg-{}/{}-1.heic", segment, first_ms));
  EXPECT_EQ(std::get<1>(all[2]), fmt::format("seg-{}/{}-2.jpeg", segment, first_ms + 1000));
  EXPECT_EQ(std::get<2>(all[2]), "jpeg");
  EXPECT_EQ(std::get<1>(all[3]), "") << "a frame the encoder could not write is filed without an image";
  std::uint64_t shed = 0;
  for (const auto& [trigger, count] : daemon_->ocr_shed_by_trigger) shed += count;
  EXPECT_EQ(daemon_->ocr_pending + shed, 4u) << "every filed frame is offered for reading";

  for (int i = 0; i < 3; ++i) {
    const auto file = daemon_->store.frames_dir() / std::get<1>(all[i]);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST_F(FrameIntakeTest, TheWindowsDocumentIsJudgedBeforeAnyPixelReachesTheDisk) {
  set_rules({{.pattern = "bank.example", .kind = RuleKind::url_host}});
  struct Case {
    const char* what;
    vesk_capture::ax::AxResult<std::optional<std::string>> document;
    const char* skip;        // "" when stored
    const char* stored_url;  // when stored
  };
  const Case cases[] = {
      {"a blocked website", std::optional<std::string>("https://www.bank.example/accounts?id=3"), "blocklist_url", ""},
      {"a URL with a user name and password",
       std::optional<std::string>("https://alice:hunter2@docs.example/plan?x=1#top"), "", "https://docs.example/plan"},
      {"no document", std::optional<std::string>(), "", ""},
      {"no accessibility match while a url rule exists", std::unexpected(AxUnavailable::NoMatchingWindow),
       "policy_unavailable", ""},
      {"accessibility refused while a url rule exists", std::unexpected(AxUnavailable::NotPermitted),
       "policy_unavailable", ""},
  };
  std::uint32_t seed = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session_.document = c.document;
    const auto before = rows().size();
    const std::int64_t skipped = std::string(c.skip).empty() ? 0 : skips(c.skip, clock_.wall_ms());
    wait(1000ms);
    take(frame_of(++seed));
    if (std::string(c.skip).empty()) {
      ASSERT_EQ(rows().size(), before + 1);
      EXPECT_EQ(std::get<3>(rows().back()), c.stored_url);
    } else {
      EXPECT_EQ(rows().size(), before);
      EXPECT_EQ(skips(c.skip, clock_.wall_ms()), skipped + 1);
    }
  }
  // Only the stored frames' images are on disk.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(daemon_->store.frames_dir())) {
    files += entry.is_regular_file() && entry.path().extension() == ".heic";
  }
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(daemon_->ax_unmatched, 1u);
  EXPECT_EQ(daemon_->ax_unavailable, 1u);
}

TEST_F(FrameIntakeTest, WithoutAUrlRuleAnUnreadableDocumentIsStoredWithoutOne) {
  session_.document = std::unexpected(AxUnavailable::Gone);
  take(frame_of(1));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(std::get<3>(rows()[0]), "");
}

TEST_F(FrameIntakeTest, AFocusedPasswordFieldIsSkippedAndAnUnansweredCheckIsToldOnceAndFlagged) {
  session_.secure = true;
  take(frame_of(1));
  EXPECT_EQ(skips("secure_field", clock_.wall_ms()), 1);
  EXPECT_FALSE(shared_->capture.password_field_unprotected.load());

  session_.secure = std::unexpected(AxUnavailable::NotPermitted);
  std::vector<std::string> lines;
  for (std::uint32_t seed : {2, 3}) {
    wait(1000ms);
    const auto taken = lines_of([&] { take(frame_of(seed)); });
    lines.insert(lines.end(), taken.begin(), taken.end());
  }
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("[veskd] password-field protection is off"); }),
            1)
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(shared_->capture.password_field_unprotected.load());
  EXPECT_EQ(rows().size(), 2u) << "capture goes on without the check";

  session_.secure = false;
  wait(1000ms);
  take(frame_of(4));
  EXPECT_FALSE(shared_->capture.password_field_unprotected.load());
}

TEST_F(FrameIntakeTest, StaleExclusionsSkipTheFrameAsADisplaySkip) {
  struct Case {
    const char* what;
    bool refresh_drops;
    std::int64_t pts_ns;
    std::int64_t updated_ns;
    bool stored;
  };
  const Case cases[] = {
      {"the exclusions just changed", true, 0, 0, false},
      {"presented 3 s before the update", false, 100'000'000'000, 103'000'000'000, false},
      {"presented after the update", false, 104'000'000'000, 103'000'000'000, true},
      {"presented more than 10 s before the update", false, 100'000'000'000, 110'000'000'001, true},
      {"no presentation time", false, 0, 103'000'000'000, true},
  };
  std::uint32_t seed = 30;
  std::int64_t skipped = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen_.drop_frames_on_refresh = c.refresh_drops;
    screen_.last_filter_update_ns = c.updated_ns;
    const auto before = rows().size();
    wait(1000ms);
    take(frame_of(++seed, kStatusComplete, std::nullopt, c.pts_ns));
    EXPECT_EQ(rows().size(), before + (c.stored ? 1 : 0));
    if (!c.stored) ++skipped;
    EXPECT_EQ(skips("blocklist_display_skip", clock_.wall_ms()), skipped);
  }
}

TEST_F(FrameIntakeTest, ABlockedTopmostWindowGivesWayToTheNextOneBelowIt) {
  auto blocked = app_window("org.keepassxc.keepassxc", "Passwords");
  auto below = app_window("org.example.editor", "plan.md");
  below.number = 12;
  below.order = 1;
  session_.windows.windows = {blocked, below};
  set_rules({{.pattern = "org.keepassxc.keepassxc", .kind = RuleKind::bundle_id}});
  take(frame_of(1));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(std::get<4>(rows()[0]), "org.example.editor");
}

}  // namespace
}  // namespace vesk_daemon::testing
