// The OCR backlog's one slot: which job a full slot sheds, what a shed costs, the lost reader, and
// the reading thread sending results back.
#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "vesk_daemon/filing/file_ocr.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {
namespace {

using vesk_types::TriggerKind;

OcrJob job_of(std::int64_t frame, TriggerKind trigger) {
  return OcrJob{.enqueued = {}, .image = {}, .frame = vesk_types::FrameId{frame}, .captured_at_ms = 5, .trigger = trigger};
}

class OcrQueueTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    // A queue no thread reads: what the slot holds stays there.
    queue_ = std::make_shared<OcrQueue>();
  }
  std::vector<std::int64_t> waiting() {
    std::vector<std::int64_t> frames;
    auto held = queue_->lock();
    EXPECT_TRUE(held);
    for (const auto& e : held->backlog().entries()) frames.push_back(e.item.frame.value);
    return frames;
  }
  std::shared_ptr<OcrQueue> queue_;
};

TEST_F(OcrQueueTest, AFullSlotKeepsTheJobOfTheHigherPriorityAndTheNewcomerOnATie) {
  struct Case {
    TriggerKind held;
    TriggerKind offered;
    bool newcomer_stays;
  };
  const Case cases[] = {
      {TriggerKind::periodic_floor, TriggerKind::app_switch, true},
      {TriggerKind::app_switch, TriggerKind::input_pause, false},
      {TriggerKind::ax_change, TriggerKind::ax_change, true},
      {TriggerKind::input_pause, TriggerKind::ax_change, false},
      {TriggerKind::stream_resume, TriggerKind::ax_change, true},
      {TriggerKind::manual, TriggerKind::periodic_floor, true},
      {TriggerKind::stream_resume, TriggerKind::periodic_floor, false},
  };
  const std::string day = "2025-06-15";
  std::int64_t shed_total = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held.text()) + " then " + std::string(c.offered.text()));
    queue_ = std::make_shared<OcrQueue>();
    daemon_->ocr_shed_by_trigger.clear();
    const std::uint64_t pending = daemon_->ocr_pending;
    queue_ocr(*daemon_, *queue_, job_of(1, c.held), day);
    EXPECT_EQ(daemon_->ocr_pending, pending + 1);
    const auto lines = lines_of([&] { queue_ocr(*daemon_, *queue_, job_of(2, c.offered), day); });
    EXPECT_EQ(daemon_->ocr_pending, pending + 1) << "a displacement takes no new place";
    EXPECT_EQ(waiting(), (std::vector<std::int64_t>{c.newcomer_stays ? 2 : 1}));
    const TriggerKind shed = c.newcomer_stays ? c.held : c.offered;
    EXPECT_EQ(daemon_->ocr_shed_by_trigger, (std::map<TriggerKind, std::uint64_t>{{shed, 1}}));
    EXPECT_EQ(lines, (std::vector<std::string>{fmt::format(
                         "[veskd] frame {} stored without text: the reader is behind and {} sheds first",
                         c.newcomer_stays ? 1 : 2, shed.text())}));
    EXPECT_EQ(skips("ocr_backpressure", 1'750'000'000'000), ++shed_total);
  }
}

TEST_F(OcrQueueTest, WithTheReaderGoneEveryFrameIsStoredButNotQueued) {
  queue_->poison();
  for (std::int64_t frame : {3, 4}) {
    const auto lines = lines_of([&] { queue_ocr(*daemon_, *queue_, job_of(frame, TriggerKind::app_switch), "2025-06-15"); });
    EXPECT_EQ(lines, (std::vector<std::string>{fmt::format(
                         "[veskd] frame {} stored but not queued for reading: the OCR thread is gone", frame)}));
  }
  EXPECT_EQ(daemon_->ocr_pending, 0u);
  EXPECT_FALSE(queue_->lock());
}

TEST_F(OcrQueueTest, TheReaderAnswersEachJobAndClosingReleasesWhatStillWaits) {
  reader_answers(std::vector<vesk_store::archive::NewTextLine>{{.text = "hello", .confidence = 0.9}});
  auto results = spawn_ocr_worker(queue_, [reader = reader_](const vesk_capture::stream::imp::CgImage& image) {
    EXPECT_EQ(image.width, 3u);
    std::lock_guard lock(reader->mutex);
    return reader->answer;
  });
  OcrJob job = job_of(9, TriggerKind::input_pause);
  job.image.width = 3;
  queue_ocr(*daemon_, *queue_, std::move(job), "2025-06-15");
  std::optional<OcrDone> done;
  ASSERT_TRUE(vesk_testing::wait_until([&] {
    if (auto got = results.try_recv()) done = std::move(*got);
    return done.has_value();
  }));
  EXPECT_EQ(done->frame.value, 9);
  EXPECT_EQ(done->captured_at_ms, 5);
  ASSERT_TRUE(done->lines);
  EXPECT_EQ(done->lines->at(0).text, "hello");

  // Once closed, the thread ends and a job offered later stays unread.
  EXPECT_EQ(close_ocr_queue(*queue_), 0u);
  {
    auto held = queue_->lock();
    ASSERT_TRUE(held);
    held->backlog().push(job_of(10, TriggerKind::app_switch), 4);
  }
  queue_->signal();
  EXPECT_EQ(close_ocr_queue(*queue_), 1u);
}

}  // namespace
}  // namespace vesk_daemon::testing
