// The screen text prepared for a question: working-on questions, the chrome filter and hand-off
// value, and the three preparations with their caps, filters and withholding on small stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/question/prepare.h"
#include "vesk_graph/question/working_on.h"

namespace vesk_graph::ask {
namespace {

using testing::kEditor;
using testing::kNow;
using testing::kVault;
using testing::Window;
using vesk_types::FrameId;
using Texts = std::vector<std::string>;

// Tests how screen text is prepared for a question. The helpers is_working_on_question,
// passes_chrome_filter and handoff_value are checked against tables of strings. The QuestionStore
// fixture then writes frames with recognised lines on one or two displays and calls may_leave and
// the three preparations. prepare_since searches a time window, prepare_current_screen reads each
// display's newest frame, and prepare_comparison pairs the current screen with an earlier capture.
// Each returns the snippets, the frame of each snippet, the frames used and a count of frames the
// blocklist withheld.
TEST(WorkingOnQuestion, NormalisesCaseAndSeparatorsBeforeMatching) {
  struct Case {
    const char* question;
    bool working_on;
  };
  // Matching ignores case and treats punctuation, hyphens and dashes as word breaks. The words
  // must come in order and apart, so a swapped order, a missing last word or fused words fail. The
  // Chinese phrases match when their characters run together, even inside a longer question, and
  // fail when spaced out.
  const std::vector<Case> cases = {
      {"what was i working on", true},
      {"WHAT WAS I WORKING ON??", true},
      {"so, what-was-I working—on yesterday", true},
      {"What have I been working on lately?", true},
      {"what did I work on", true},
      {"What am I working on right now", true},
      {"what was I doing most recently?", true},
      {"what was I'working on", true},  // split at the apostrophe
      {"what i was working on", false},
      {"what was i working", false},
      {"whatwas i working on", false},
      {"我刚才在做什么", true},
      {"请问我最近在做什么？", true},
      {"我 刚 才 在 做 什 么", false},
      {"why did the build fail", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    EXPECT_EQ(is_working_on_question(c.question), c.working_on);
  }
}

TEST(ChromeFilter, DropsAgentChromeAndTestCode) {
  struct Case {
    const char* text;
    bool passes;
  };
  // A chrome pattern is dropped only in its whole shape: the timer line needs its bullet and
  // interrupt hint, and the background-terminal line must be complete. The listed code markers
  // (assertions, test attributes, use and let lines) are dropped. Text naming the handoff question
  // test, or starting "handoff question:", is dropped, while another mention passes.
  const std::vector<Case> cases = {
      {"Implemented the retry loop", true},
      {"• Working (12s • Esc to interrupt)", false},
      {"Working (3s)", true},
      {"1 background terminal running · /ps to view · /stop to close", false},
      {"background terminal /ps", true},
      {"  Worked for 2m 13s", false},
      {"I worked for two days", true},
      {"Ask Codex to do anything", false},
      {"assert_eq!(a, b);", false},
      {"assert!(ok)", false},
      {"#[test]", false},
      {"use crate::blocklist::Rule", false},
      {"let p = prepare(&store)", false},
      {"the handoff question test", false},
      {"handoff question: prioritize", false},
      {"handoff question answered", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(passes_chrome_filter(c.text), c.passes);
  }
}

TEST(HandoffValue, CountsEachPhraseOnce) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Each phrase adds its weight once however often it appears, with case ignored, so Implemented
  // plus tests pass gives 6. Code markers subtract, which puts code-like text below zero.
  const std::vector<Case> cases = {
      {"", 0},
      {"Fixed", 3},
      {"fixed fixed FIXED", 3},
      {"Implemented the cache; tests pass", 6},
      {"objective completed implemented fixed verified next priority next step tests pass test result: ok", 27},
      {"fn main() { let x = a::b; assert_eq!(x, 1) } #[test]", -12},
      {"assert_ #[test]let fn::{}", -10},  // " let " and " fn " need both blanks
      {" assert_ #[test] let fn ::{}", -14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(handoff_value(c.text), c.value);
  }
}

class QuestionStore : public testing::GraphStore {
 protected:
  // A frame of the fixture's display showing `w`, with its recognised lines.
  FrameId shown(std::int64_t at_ms, const Window& w, std::initializer_list<std::string_view> texts) {
    // Lines are written only for a non-empty list; an empty list leaves a frame with no text.
    const FrameId f = frame(at_ms, w);
    if (texts.size() > 0) lines(f, texts);
    return f;
  }
  // The same on a second display.
  FrameId shown_elsewhere(std::int64_t at_ms, const Window& w, std::initializer_list<std::string_view> texts) {
    // The second display and its segment are created on first use and reused afterwards; a zero
    // segment id marks that none exists yet.
    if (second_segment_ == 0) {
      const auto display = testing::ok(store().upsert_display({.display_uuid = "display-2", .width_px = 10,
                                                               .height_px = 10}, 0));
      second_display_ = display;
      second_segment_ = testing::ok(store().open_segment(display, 0, "seg-2"));
    }
    // The frame is built by hand so that it lands on the second display, with app and title copied
    // from `w`.
    vesk_store::archive::NewFrame f;
    f.segment_id = second_segment_;
    f.display_id = second_display_;
    f.captured_at_ms = at_ms;
    f.app_bundle_id = w.bundle_id;
    f.app_name = w.app_name;
    f.window_title = w.title;
    f.src_width_px = 10;
    f.src_height_px = 10;
    const FrameId id = testing::ok(store().insert_frame(f), "insert_frame");
    if (texts.size() > 0) lines(id, texts);
    return id;
  }

  // Refuses frames whose app bundle is com.vault; frames of other apps pass.
  const vesk_store::blocklist::Blocklist vault_blocked = blocking_app("com.vault");

 private:
  std::int64_t second_display_ = 0;
  std::int64_t second_segment_ = 0;
};

std::string chars(std::size_t n, char c = 'x') { return std::string(n, c); }

TEST_F(QuestionStore, MayLeaveFollowsTheRulesAndRefusesAMissingFrame) {
  const FrameId editor = shown(kNow, kEditor, {});
  const FrameId vault = shown(kNow, kVault, {});
  // With the blocklist the vault frame may not leave, and with an empty one it may; a frame id
  // that does not exist answers false rather than an error.
  EXPECT_EQ(testing::ok(may_leave(store(), vault_blocked, editor)), true);
  EXPECT_EQ(testing::ok(may_leave(store(), vault_blocked, vault)), false);
  EXPECT_EQ(testing::ok(may_leave(store(), {}, vault)), true);
  EXPECT_EQ(testing::ok(may_leave(store(), {}, FrameId{vault.value + 100})), false);
}

TEST_F(QuestionStore, SinceSearchesTheQuestionAndWithholdsRefusedFrames) {
  const FrameId older = shown(kNow - 3'000, kEditor, {"rollback of the deploy script"});
  // This frame matches deploy but the blocklist refuses it, so it adds to withheld instead of the
  // snippets; the last frame matches nothing and is not counted at all.
  shown(kNow - 2'000, kVault, {"deploy password hunter2"});
  const FrameId newer = shown(kNow - 1'000, kEditor, {"deploy finished on staging"});
  shown(kNow - 500, kEditor, {"nothing relevant here"});
  const Prepared p = testing::ok(prepare_since(store(), vault_blocked, "deploy", kNow, kNow - 10'000));
  // Snippets, their frames and the frame list all run newest first.
  EXPECT_EQ(p.snippets, (Texts{"deploy finished on staging", "rollback of the deploy script"}));
  EXPECT_EQ(p.snippet_frames, (std::vector<FrameId>{newer, older}));
  EXPECT_EQ(p.frames, (std::vector<FrameId>{newer, older}));
  EXPECT_EQ(p.withheld, 1u);
}

TEST_F(QuestionStore, SinceKeepsToTheWindowBothEndsIncluded) {
  shown(kNow - 10'001, kEditor, {"deploy too early"});
  shown(kNow - 10'000, kEditor, {"deploy at the start"});
  shown(kNow, kEditor, {"deploy at the end"});
  shown(kNow + 1, kEditor, {"deploy too late"});
  // Both ends of [since, now] are inclusive: frames at exactly kNow - 10,000 and kNow are in, and
  // one millisecond past either end is out.
  const Prepared p = testing::ok(prepare_since(store(), {}, "deploy", kNow, kNow - 10'000));
  EXPECT_EQ(p.snippets, (Texts{"deploy at the end", "deploy at the start"}));
}

TEST_F(QuestionStore, SinceStopsAtTheFirstSnippetOverTheCharacterCap) {
  // One matched term each: the store ranks them newest first.
  shown(kNow - 1'000, kEditor, {"deploy " + chars(1'993)});
  shown(kNow - 2'000, kEditor, {"deploy " + chars(4'993)});
  shown(kNow - 3'000, kEditor, {"deploy ok"});
  // The first snippet is 2,000 characters; adding the 5,000-character one would pass the cap, so
  // collection stops there and the short third snippet is never tried.
  const Prepared p = testing::ok(prepare_since(store(), {}, "deploy", kNow, kNow - 10'000));
  ASSERT_EQ(p.snippets.size(), 1u);
  EXPECT_EQ(p.snippets[0].size(), 2'000u);
}

TEST_F(QuestionStore, SinceCountsCharactersNotBytes) {
  std::string wide;
  // Each é takes two bytes in UTF-8, so the byte length is almost twice the character count.
  for (int i = 0; i < 5'990; ++i) wide += "é";
  shown(kNow - 1'000, kEditor, {"deploy " + wide});
  shown(kNow - 2'000, kEditor, {"deploy"});
  const Prepared p = testing::ok(prepare_since(store(), {}, "deploy", kNow, kNow - 10'000));
  // 5,997 characters in 11,987 bytes fit; the next six characters would make 6,003.
  EXPECT_EQ(p.snippets.size(), 1u);
}

TEST_F(QuestionStore, SinceTakesAtMost24Snippets) {
  // Frame i is i*100 ms old, so step 0 is the newest and steps 24 to 29 are cut.
  for (int i = 0; i < 30; ++i) shown(kNow - i * 100, kEditor, {"deploy step " + std::to_string(i)});
  const Prepared p = testing::ok(prepare_since(store(), {}, "deploy", kNow, kNow - 10'000));
  EXPECT_EQ(p.snippets.size(), 24u);
  EXPECT_EQ(p.snippets.front(), "deploy step 0");
  EXPECT_EQ(p.frames.size(), 24u);
}

TEST_F(QuestionStore, WorkingOnSearchesTheFixedQueryFiltersChromeAndRanksByHandoffValue) {
  shown(kNow - 5'000, kEditor, {"implemented the parser, tests pass"});  // 6, oldest
  shown(kNow - 4'000, kEditor, {"fixed the login bug"});                 // 3
  shown(kNow - 3'000, kEditor, {"completed the review"});                // 3, newer
  shown(kNow - 2'000, kEditor, {"• Working (5s • esc to interrupt) fixed"});
  shown(kNow - 1'000, kEditor, {"worked for 3m, completed"});
  shown(kNow - 500, kEditor, {"what was i working on"});  // the question's own words match nothing
  // For a working-on question the search uses a fixed query instead of the question's words.
  // Chrome lines are filtered out, and the rest is sorted by handoff value, highest first, with
  // ties newest first. So "completed" (3, newer) comes before "fixed" (3, older).
  const Prepared p = testing::ok(prepare_since(store(), {}, "What was I working on??", kNow, kNow - 10'000));
  EXPECT_EQ(p.snippets, (Texts{"implemented the parser, tests pass", "completed the review", "fixed the login bug"}));

  // Any other question keeps the chrome.
  const Prepared other = testing::ok(prepare_since(store(), {}, "interrupt", kNow, kNow - 10'000));
  // Any other question searches its own words and keeps the chrome line that the working-on path
  // dropped.
  EXPECT_EQ(other.snippets, (Texts{"• Working (5s • esc to interrupt) fixed"}));
}

TEST_F(QuestionStore, CurrentScreenTakesEachDisplaysNewestFrame) {
  // Display one has a newer frame below, which it shows instead of this one.
  shown(kNow - 30'000, kEditor, {"old line on display one"});
  const FrameId one = shown(kNow - 1'000, kEditor, {"same line", "   ", "", "only on one"});
  const FrameId two = shown_elsewhere(kNow - 2'000, kEditor, {"same line"});
  // Seventy seconds old, this frame is left out; display two still contributes its newer frame.
  shown_elsewhere(kNow - 70'000, kEditor, {"older than a minute"});
  const Prepared p = testing::ok(prepare_current_screen(store(), {}, kNow));
  // Blank and whitespace-only lines are dropped, and a line shown on both displays stays once per
  // frame. Frame one's lines come before frame two's.
  EXPECT_EQ(p.snippets, (Texts{"same line", "only on one", "same line"}));
  EXPECT_EQ(p.snippet_frames, (std::vector<FrameId>{one, one, two}));
  EXPECT_EQ(p.frames, (std::vector<FrameId>{one, two}));
  EXPECT_EQ(p.withheld, 0u);
}

TEST_F(QuestionStore, CurrentScreenWithholdsRefusedFramesAndLeavesOutItsOwnWindows) {
  shown(kNow - 1'000, kVault, {"vault entry"});
  // The app's own window (bundle com.vesk.app) is left out without counting as withheld, while the
  // refused vault frame counts once.
  shown_elsewhere(kNow - 1'000, Window{.bundle_id = "com.vesk.app", .app_name = "vesk"}, {"our own window"});
  const Prepared p = testing::ok(prepare_current_screen(store(), vault_blocked, kNow));
  EXPECT_TRUE(p.snippets.empty());
  EXPECT_EQ(p.withheld, 1u);
}

TEST_F(QuestionStore, CurrentScreenCapsEndOnlyTheFrameThatMeetsThem) {
  // After the 2,000-character line the 5,000-character one would pass the cap, so this frame stops
  // and its short third line is skipped; the other display's frame is still read.
  shown(kNow - 1'000, kEditor, {chars(2'000, 'a'), chars(5'000, 'b'), "short of the same frame"});
  shown_elsewhere(kNow - 1'000, kEditor, {"tiny"});
  const Prepared p = testing::ok(prepare_current_screen(store(), {}, kNow));
  EXPECT_EQ(p.snippets, (Texts{chars(2'000, 'a'), "tiny"}));
}

TEST_F(QuestionStore, CurrentScreenTakesAtMost24Lines) {
  const FrameId f = frame(kNow - 1'000, kEditor);
  std::vector<vesk_store::archive::NewTextLine> rows;
  // The rows are written directly so that one frame carries 25 lines.
  for (int i = 0; i < 25; ++i) rows.push_back({.text = "line " + std::to_string(i), .w = 1.0, .h = 0.1});
  testing::ok(store().insert_frame_text(f, rows, "test", 0), "insert_frame_text");
  const Prepared p = testing::ok(prepare_current_screen(store(), {}, kNow));
  ASSERT_EQ(p.snippets.size(), 24u);
  EXPECT_EQ(p.snippets.back(), "line 23");
}

TEST_F(QuestionStore, ComparisonLabelsBothSectionsAndKeepsThemApart) {
  const FrameId now_frame = shown(kNow - 1'000, kEditor, {"error 502 on checkout"});
  const FrameId earlier = shown(kNow - 2 * 3'600'000, kEditor, {"error 502 after the cache change"});
  shown(kNow - 5 * 3'600'000, kEditor, {"error 502 long ago"});
  // With a last argument of 3, the capture two hours back is found and the one five hours back is
  // not.
  const auto p = testing::ok(prepare_comparison(store(), {}, "error 502", kNow, 3));
  ASSERT_TRUE(p.has_value());
  // Each snippet carries its section's label, with the latest section first.
  EXPECT_EQ(p->snippets,
            (Texts{"Latest capture: error 502 on checkout", "Earlier capture: error 502 after the cache change"}));
  EXPECT_EQ(p->snippet_frames, (std::vector<FrameId>{now_frame, earlier}));
  EXPECT_EQ(p->frames, (std::vector<FrameId>{now_frame, earlier}));
}

TEST_F(QuestionStore, ComparisonEarlierWindowEndsBeforeTheCurrentMinute) {
  // The only match is exactly a minute old; the earlier search ends before the current minute, so
  // it finds no earlier capture and the comparison gives no result.
  shown(kNow - 60'000, kEditor, {"error 502 on screen"});
  const auto p = testing::ok(prepare_comparison(store(), {}, "error 502", kNow, 3));
  EXPECT_FALSE(p.has_value()) << "the current frame is no earlier capture";
}

TEST_F(QuestionStore, ComparisonNeedsBothSides) {
  shown(kNow - 1'000, kVault, {"error 502 in the vault"});
  shown(kNow - 3'600'000, kVault, {"error 502 earlier in the vault"});
  shown(kNow - 3'600'000, kEditor, {"error 502 earlier"});
  // The newest frame is refused, so there is no latest side even though an earlier editor frame
  // matches.
  EXPECT_FALSE(testing::ok(prepare_comparison(store(), vault_blocked, "error 502", kNow, 3)).has_value());
  // A newer allowed frame gives the latest side even though its text does not match the question,
  // so the result now exists.
  shown(kNow - 500, kEditor, {"no match on screen"});
  EXPECT_TRUE(testing::ok(prepare_comparison(store(), vault_blocked, "error 502", kNow, 3)).has_value());
  // A question with no earlier match leaves the comparison empty again.
  EXPECT_FALSE(testing::ok(prepare_comparison(store(), vault_blocked, "nothing matches this", kNow, 3)).has_value());
}

TEST_F(QuestionStore, ComparisonSumsWithheldAndCapsEachSection) {
  // 16 label characters plus 2,984: exactly 3,000; one more character would not fit.
  shown(kNow - 1'000, kEditor, {chars(2'984, 'a'), "next"});
  shown_elsewhere(kNow - 1'000, kVault, {"vault"});
  // Fourteen earlier editor frames a millisecond apart, with i = 13 the newest, plus a refused
  // vault frame in the same hour.
  for (int i = 0; i < 14; ++i) shown(kNow - 3'600'000 + i, kEditor, {"deploy earlier " + std::to_string(i)});
  shown(kNow - 3'600'000, kVault, {"deploy in the vault"});
  const auto p = testing::ok(prepare_comparison(store(), vault_blocked, "deploy", kNow, 2));
  ASSERT_TRUE(p.has_value());
  // One latest snippet, because "next" no longer fits in the section, and twelve of the fourteen
  // earlier ones, newest first.
  ASSERT_EQ(p->snippets.size(), 1u + 12u);
  EXPECT_EQ(p->snippets[0], "Latest capture: " + chars(2'984, 'a'));
  EXPECT_EQ(p->snippets[1], "Earlier capture: deploy earlier 13");
  // The second display's vault frame and the earlier vault frame are each withheld, and the count
  // sums both sections.
  EXPECT_EQ(p->withheld, 2u);

  // This frame becomes the newest; with its label it comes to 3,001 characters, so the latest
  // section is empty, yet the result still exists and starts with the earlier section.
  shown(kNow - 500, kEditor, {chars(2'985, 'b')});
  const auto over = testing::ok(prepare_comparison(store(), vault_blocked, "deploy", kNow, 2));
  ASSERT_TRUE(over.has_value());
  EXPECT_EQ(over->snippets.front(), "Earlier capture: deploy earlier 13") << "3,001 characters end the section";
}

}  // namespace
}  // namespace vesk_graph::ask
