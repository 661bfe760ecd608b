// Claim correction: which readings are offered, the receipt and its evidence links, what a
// correction sends, and the per-claim state that survives drawing the answer again.
#include <gtest/gtest.h>

#include <QTest>

#include "ask_support.h"
#include "vesk_app/ask/claim_correction_view.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::find_button;
using vesk_app_test::HeldReplies;
using vesk_app_test::joined;
using vesk_app_test::texts;
using State = ClaimCorrectionView::State;

// Wraps the array text as the "alternatives" member of an object and hands that member's objects
// to Interpretation::parse. The parse result is dereferenced directly, so the argument must be
// valid JSON array text.
std::vector<ClaimCorrectionView::Interpretation> readings(const std::string& alternatives) {
  const auto r = parse_reply(R"({"alternatives":)" + alternatives + "}");
  return ClaimCorrectionView::Interpretation::parse(objects_of(*r, "alternatives"));
}

// Exactly two readings make two interpretations, each with text, quote and a non-zero frame_id,
// and with different texts. Every failing case below yields nothing rather than its valid part: a
// third reading drops all three, and a bad second reading drops the good first one too.
TEST(Interpretations, OnlyTwoValidDifferentReadingsAreOffered) {
  const std::string a = R"({"text":"A","quote":"qa","frame_id":3})";
  const std::string b = R"({"text":"B","quote":"qb","frame_id":4})";
  EXPECT_EQ(readings("[" + a + "," + b + "]").size(), 2u);
  struct Case {
    std::string alternatives;
  } none[] = {
      {"[" + a + "," + b + "," + a + "]"},                       // three
      {"[" + a + R"(,{"text":"B","frame_id":4}])"},              // no quote
      {"[" + a + R"(,{"text":"B","quote":"qb","frame_id":0}])"},  // frame 0
      {"[" + a + "," + a + "]"},                                   // equal texts
      {"[" + a + "]"},
  };
  // The streamed alternatives text names the case that failed.
  for (const Case& c : none) EXPECT_TRUE(readings(c.alternatives).empty()) << c.alternatives;
}

// A claim_corrected reply becomes a saved state whose line counts sources and related memories
// with singular or plural nouns. It opens with "Already corrected" when duplicate is true. A reply
// of another kind is failed.
TEST(CorrectionReceipt, CountsSourcesAndMemories) {
  struct Case {
    const char* reply;
    State state;
  } cases[] = {
      {R"({"kind":"claim_corrected","sources":1,"memories":1,"duplicate":true})",
       State::saved("Already corrected \u00B7 1 source \u00B7 1 related memory")},
      {R"({"kind":"claim_corrected","sources":2,"memories":0})", State::saved("Corrected \u00B7 2 sources \u00B7 0 related memories")},
      {R"({"kind":"ok"})", State::failed()},
  };
  for (const Case& c : cases) EXPECT_EQ(ClaimCorrectionView::result(parse_reply(c.reply)), c.state) << c.reply;
  // No reply at all reads the same as a reply of the wrong kind.
  EXPECT_EQ(ClaimCorrectionView::result(std::nullopt), State::failed());
}

// Evidence::of sorts and deduplicates the ids and leaves out the -1, so [12,5,12,-1] gives frames
// [5,12] and [3,3] gives nodes [3]. Absent relations read as empty, and details_truncated carries
// over. The last two checks show it returns nothing when source_frame_ids is missing, even with a
// sources count, or when an id in it is not a number.
TEST(CorrectionEvidence, SortsDeduplicatesAndNeedsTheFrameList) {
  const auto e = ClaimCorrectionView::Evidence::of(parse_reply(
      R"({"kind":"claim_corrected","source_frame_ids":[12,5,12,-1],"related_node_ids":[3,3],"details_truncated":true})"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->frames, (std::vector<std::int64_t>{5, 12}));
  EXPECT_EQ(e->nodes, (std::vector<std::int64_t>{3}));
  EXPECT_TRUE(e->relations.empty());
  EXPECT_TRUE(e->truncated);
  EXPECT_FALSE(ClaimCorrectionView::Evidence::of(parse_reply(R"({"kind":"claim_corrected","sources":1})")));
  EXPECT_FALSE(ClaimCorrectionView::Evidence::of(parse_reply(R"({"kind":"claim_corrected","source_frame_ids":[1,"2"]})")));
}

// The chooser starts closed, showing only its source count and the "Where is this wrong?" button.
// Opening it shows three titles, and their clicks reach on_choose as fact_wrong,
// source_unsupported and stale, in click order.
TEST_F(AskTest, TheChooserSendsTheJudgementAndTheReceiptOpensItsSources) {
  ClaimCorrectionView view(400, 1);
  EXPECT_EQ(texts(&view), (std::vector<QString>{"1 source", "Where is this wrong?"}));
  std::vector<QString> chosen;
  std::vector<std::int64_t> opened;
  view.on_choose = [&](const QString& j) { chosen.push_back(j); };
  view.on_inspect_source = [&](std::int64_t f) { opened.push_back(f); };
  QTest::mouseClick(find_button(&view, "Where is this wrong?"), Qt::LeftButton);
  for (const char* title : {"The fact is wrong", "The source does not support it", "This is outdated"})
    QTest::mouseClick(find_button(&view, title), Qt::LeftButton);
  EXPECT_EQ(chosen, (std::vector<QString>{"fact_wrong", "source_unsupported", "stale"}));

  // Saving holds the chooser open; only the saved state closes it, which is why expanded() is
  // false after the receipt.
  view.set_state(State::saving());
  EXPECT_FALSE(view.collapse());  // a saving chooser does not collapse
  // Evidence set before the receipt is kept. The inspect button lists one "Open source N" per
  // sorted, deduplicated frame id, so sources 1 and 2 open frames 5 and 12.
  view.set_evidence(ClaimCorrectionView::Evidence::of(
      parse_reply(R"({"kind":"claim_corrected","source_frame_ids":[12,5,12,-1]})")));
  view.set_state(State::saved("Corrected \u00B7 2 sources \u00B7 0 related memories"));
  EXPECT_FALSE(view.expanded());
  QTest::mouseClick(find_button(&view, "Inspect correction evidence"), Qt::LeftButton);
  QTest::mouseClick(find_button(&view, "Open source 1"), Qt::LeftButton);
  QTest::mouseClick(find_button(&view, "Open source 2"), Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::int64_t>{5, 12}));

  // Without evidence the receipt says the links are unavailable instead of showing none. A failed
  // state reopens the chooser so that the next choice retries.
  view.set_evidence(std::nullopt);
  EXPECT_TRUE(joined(&view).contains("Evidence links are unavailable from this version of the service."));
  view.set_state(State::failed());
  EXPECT_TRUE(view.expanded());
  EXPECT_TRUE(joined(&view).contains("Vesk could not confirm the correction. Choose again to retry."));
}

// HeldReplies keeps each request the window sends in pending until the test answers it by op. This
// lets the test act while a correction is still saving.
TEST_F(AskTest, ACorrectionSurvivesRedrawsAndALateReceiptIsDropped) {
  HeldReplies held;
  held.attach(*window);
  window->show();
  window->ask("why did it fail");
  // Claim A lists frame ids 4 and 0. Claim B has two valid alternatives, so its row offers buttons
  // for each interpretation.
  held.answer("ask", R"({"kind":"ask","answer":"Because.","claims":[
      {"text":"A.","frame_ids":[4,0]},
      {"text":"B.","frame_ids":[5],"alternatives":[
        {"text":"The server reset it.","quote":"reset by peer","frame_id":7},
        {"text":"The client closed it.","quote":"client closed","frame_id":8}]}]})");
  QTest::mouseClick(find_button(window->column(), "Details & corrections"), Qt::LeftButton);
  // The view at index 1 belongs to claim A, as the claim_text in the request shows.
  QTest::mouseClick(find_button(window->correction_views().at(1), "Where is this wrong?"), Qt::LeftButton);
  QTest::mouseClick(find_button(window->column(), "The source does not support it"), Qt::LeftButton);
  ASSERT_EQ(held.pending.size(), 1u);
  // The 0 among claim A's frame ids is left out of the request, leaving [4].
  EXPECT_EQ(held.pending[0].line, R"({"op":"correct_claim","claim_text":"A.","judgement":"source_unsupported","frame_ids":[4]})");
  // A second choice while saving sends nothing.
  window->correct_claim(1, "stale", std::nullopt);
  EXPECT_EQ(held.pending.size(), 1u);
  // This receipt carries source_frame_ids and related_node_ids, so claim A's view offers evidence
  // later. Its counts read as "1 source · 2 related memories".
  held.answer("correct_claim", R"({"kind":"claim_corrected","judgement":"source_unsupported","sources":1,"memories":2,"source_frame_ids":[4],"related_node_ids":[9]})");

  // Marking an alternative wrong sends that alternative's text and its own frame_id 8 under
  // fact_wrong. Claim B's receipt then quotes the rejected text above the counts.
  QTest::mouseClick(find_button(window->column(), "Mark interpretation 2 wrong"), Qt::LeftButton);
  ASSERT_EQ(held.pending.size(), 1u);
  EXPECT_EQ(held.pending[0].line,
            R"({"op":"correct_claim","claim_text":"The client closed it.","judgement":"fact_wrong","frame_ids":[8]})");
  held.answer("correct_claim", R"({"kind":"claim_corrected","judgement":"fact_wrong","sources":1,"memories":1})");

  // Reads both saved states from the window, which keeps them by claim index apart from the drawn
  // views.
  const auto receipts = [&] {
    return std::pair(window->correction_states().at(1), window->correction_states().at(2));
  };
  const auto want = std::pair(State::saved("Corrected \u00B7 1 source \u00B7 2 related memories"),
                              State::saved("Marked wrong: \u201CThe client closed it.\u201D\nCorrected \u00B7 1 source \u00B7 1 related memory"));
  EXPECT_EQ(receipts(), want);
  // Hiding and showing the details, or coming back from an entity page, draws the same receipts.
  QTest::mouseClick(find_button(window->column(), "Hide details"), Qt::LeftButton);
  QTest::mouseClick(find_button(window->column(), "Details & corrections"), Qt::LeftButton);
  // Opening an entity page and restoring the answer rebuilds the views from those kept states.
  window->open_entity({9, "vesk", "repo", 1});
  window->restore_top();  // the details stay open
  held.pending.clear();   // the page's own requests
  // Each rebuilt view carries the same saved state, and claim B's receipt keeps its note on
  // interpretations.
  EXPECT_EQ(window->correction_views().at(1)->state(), want.first);
  EXPECT_EQ(window->correction_views().at(2)->state(), want.second);
  EXPECT_TRUE(joined(window->column()).contains("Rejecting one interpretation does not confirm the other."));
  ASSERT_NE(find_button(window->column(), "Inspect correction evidence"), nullptr);

  // A receipt that arrives after a new question is dropped.
  window->correct_claim(2, "stale", std::nullopt);  // saved already: nothing is sent
  EXPECT_TRUE(held.pending.empty());
  // A new question replaces the claims and their kept states.
  window->ask("another question");
  held.answer("ask", R"({"kind":"ask","answer":"Later.","claims":[{"text":"A.","frame_ids":[4]}]})");
  // This correction is held, and a third question is asked before its receipt arrives. The receipt
  // then matches no current answer and is not recorded, leaving no states.
  window->correct_claim(1, "stale", std::nullopt);
  window->ask("a third question");
  held.answer("correct_claim", R"({"kind":"claim_corrected","judgement":"stale","sources":1,"memories":0})");
  EXPECT_TRUE(window->correction_states().empty());
}

// The memory page fetches by kind: an entity asks why for the node, a relationship asks
// relation_evidence for the edge, and any other kind sends nothing. While it waits it shows a
// placeholder. Then it shows the label, the count and one open button per listed source.
TEST_F(AskTest, TheMemoryPageListsItsSourcesOrOffersToTryAgain) {
  HeldReplies held;
  held.attach(*window);
  window->show();
  window->open_correction_memory("entity", 9);
  EXPECT_EQ(texts(window->inspector_column()), std::vector<QString>{"Opening entity\u2026"});
  EXPECT_EQ(held.pending[0].line, R"({"op":"why","node_id":9})");
  // A source_count of 40 with three listed sources adds "Showing 3 of 40 sources." The caveat line
  // says that shared evidence does not make the memory wrong.
  held.answer("why", R"({"kind":"why","node_id":9,"source_count":40,"label":"vesk","sources":[
      {"frame_id":3,"observed_at_ms":1},{"frame_id":4,"observed_at_ms":1},{"frame_id":5,"observed_at_ms":1}]})");
  EXPECT_EQ(texts(window->inspector_column()),
            (std::vector<QString>{"vesk", "Related entity \u00B7 40 sources",
                                  "Shares evidence with the correction. This does not establish that the memory is wrong.",
                                  "Open source 1", "Open source 2", "Open source 3", "Showing 3 of 40 sources."}));
  window->open_correction_memory("relationship", 2);
  EXPECT_EQ(held.pending[0].line, R"({"op":"relation_evidence","edge_id":2})");
  // This reply has no separate count, so one listed id gives a count of one and no "Showing" line.
  held.answer("relation_evidence", R"({"kind":"relation_evidence","label":"a uses b","source_frame_ids":[6]})");
  EXPECT_FALSE(joined(window->inspector_column()).contains("Showing"));  // counted from the listed ids
  window->open_correction_memory("relationship", 3);
  // An empty reply reads as unavailable and offers Try again, which resends the same edge request.
  held.answer("relation_evidence", "");
  EXPECT_EQ(texts(window->inspector_column()),
            (std::vector<QString>{"This relationship is unavailable. Its evidence may have been removed or excluded.", "Try again"}));
  QTest::mouseClick(find_button(window->inspector_column(), "Try again"), Qt::LeftButton);
  EXPECT_EQ(held.pending[0].line, R"({"op":"relation_evidence","edge_id":3})");
  window->open_correction_memory("topic", 3);  // neither kind: nothing
  EXPECT_EQ(held.pending.size(), 1u);
}

}  // namespace
}  // namespace vesk_app::ask
