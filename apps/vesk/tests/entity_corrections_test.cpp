// Entity corrections: the rename note, the forget preview's confirmation, the four outcomes of
// the after-check (a count raised by new captures never reads as nothing deleted), and the flows
// against the daemon.
#include <gtest/gtest.h>

#include <QTest>

#include "ask_support.h"
#include "vesk_app/ask/entity_corrections.h"
#include "vesk_app/ask/neighbourhood_view.h"
#include "vesk_app/ask/result_rows.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::find_button;
using vesk_app_test::joined;
using K = ForgetOutcome::Kind;

// rename_note words its sentence from the reply's counts and the new label: a true
// sources_truncated turns 64 into "at least 64", a count of 1 takes the singular ("memory",
// "relation"), and a relations count of 0 drops the relation clause altogether.
TEST(RenameNote, CountsMemoriesAndRelations) {
  struct Case {
    const char* reply;
    QString note;
  } cases[] = {
      {R"({"sources":64,"sources_truncated":true,"relations":1})",
       "at least 64 memories and 1 relation now read \u201Cnew\u201D. The old spelling still finds it."},
      {R"({"sources":1,"relations":0})", "1 memory now read \u201Cnew\u201D. The old spelling still finds it."},
      {R"({"sources":3,"relations":2})", "3 memories and 2 relations now read \u201Cnew\u201D. The old spelling still finds it."},
  };
  // Each reply is expected to parse, since the result is dereferenced directly; a mismatch prints
  // the raw reply, so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(rename_note(*parse_reply(c.reply), "new"), c.note) << c.reply;
}

// The expected texts fix which lines forget_confirmation writes: a frames line only when frames
// are present, bytes_freed divided into megabytes with one decimal (2500000 gives "2.5 MB", 1
// gives "0.0 MB"), a "stay" paragraph only when nodes_kept is above zero, and a "They lose" line
// only when kept_sightings_lost is too.
TEST(ForgetConfirmation, ListsTheExactCounts) {
  struct Case {
    const char* reply;
    QString text;
  } cases[] = {
      {R"({"frames":1,"text_lines":12,"messages":0,"sightings":3,"nodes_deleted":1,"bytes_freed":2500000})",
       "1 frame of pixels\n12 line(s) of text and their index\n3 source record(s)\n1 entit(ies) that nothing else saw\n"
       "2.5 MB freed\n\nThis cannot be undone."},
      {R"({"messages":2,"sightings":2,"nodes_deleted":0,"nodes_kept":2,"kept_sightings_lost":0})",
       "2 lines of your agent conversations, and they stay forgotten when the history is read again\n2 source record(s)\n"
       "0 entit(ies) that nothing else saw\n0.0 MB freed\n\n2 entit(ies) stay \u2014 something else saw them too.\n\n"
       "This cannot be undone."},
      {R"({"frames":2,"text_lines":"x","sightings":2,"nodes_kept":1,"kept_sightings_lost":4,"bytes_freed":1})",
       "2 frames of pixels\n0 line(s) of text and their index\n2 source record(s)\n0 entit(ies) that nothing else saw\n"
       "0.0 MB freed\n\n1 entit(ies) stay \u2014 something else saw them too.\nThey lose 4 source record(s) between them.\n\n"
       "This cannot be undone."},
  };
  // In the third case text_lines holds the string "x", and the expected line reads 0, so a
  // non-numeric count is expected to read as zero rather than fail.
  for (const Case& c : cases) EXPECT_EQ(forget_confirmation(ForgetPreview::of(*parse_reply(c.reply))), c.text) << c.reply;
  // Entities that are only kept are not something to forget: a preview whose only count is
  // nodes_kept 3 still reports nothing_to_forget.
  EXPECT_TRUE(ForgetPreview::of(*parse_reply(R"({"nodes_kept":3})")).nothing_to_forget());
}

// Every case uses a set of 10 frames before the forget. remaining is the daemon's frame count
// afterwards, known_gone is how many of the set were looked up and found missing, and known is how
// many of the set's frames are known. The expected gone is 10 minus remaining when the count fell
// (4 remaining gives 6), and known_gone when new captures pushed the count above 10 (12 remaining
// with 3 known gone gives 3).
TEST(ForgetAfterCheck, TellsNoAnswerDoneUntouchedAndHalfWay) {
  struct Case {
    std::optional<std::int64_t> remaining;
    std::optional<std::int64_t> known_gone;
    std::size_t known;
    K kind;
    std::int64_t gone;
  } cases[] = {
      {std::nullopt, std::nullopt, 5, K::no_answer, 0},
      {0, std::nullopt, 5, K::forgotten, 0},
      {10, 0, 10, K::nothing_deleted, 0},
      {12, 0, 10, K::nothing_deleted, 0},  // new frames arrived, none of the set went
      {4, 0, 10, K::partly_done, 6},
      {4, 6, 10, K::partly_done, 6},
      {12, 3, 10, K::partly_done, 3},   // new captures raised the count, yet three of the set are gone
      {11, 10, 10, K::forgotten, 0},    // the whole set is gone; only new frames remain
      {10, std::nullopt, 0, K::no_answer, 0},  // without the set's frames a full count proves nothing
  };
  for (const Case& c : cases) {
    // The first argument is the size of the set before the delete; the optionals model a count or
    // lookup that got no answer.
    const ForgetOutcome o = forget_outcome(10, c.remaining, c.known_gone, c.known);
    EXPECT_EQ(o.kind, c.kind) << c.remaining.value_or(-1) << " " << c.known_gone.value_or(-1);
    // gone is only meaningful for a half-way result, so the other kinds are checked by their kind
    // alone.
    if (c.kind == K::partly_done) {
      EXPECT_EQ(o.gone, c.gone);
    }
  }
  EXPECT_EQ(forget_outcome(10, 4, 0, 10).informative("vesk"),
            "6 of 10 frame(s) are already gone and 4 remain. Deleting is one transaction per frame, so this is a real "
            "half-way state rather than a failed attempt. Re-open this entity in a moment to see where it got to.");
  // Twelve remaining with none of the set gone takes the nothing_deleted branch, even though the
  // count went up rather than staying at 10.
  EXPECT_EQ(forget_outcome(10, 12, 0, 10).message, "Nothing was deleted.");
  EXPECT_EQ(forget_outcome(10, 12, 0, 10).informative("vesk"),
            "Vesk did not get to the request and nothing changed \u2014 vesk still has all 10 frame(s).");
  // A count of zero is enough to prove the forget happened even when no frames of the set are
  // known, unlike the last case above, where a count of 10 with none known stays no_answer.
  EXPECT_EQ(forget_outcome(10, 0, std::nullopt, 0).informative("vesk"),
            "Vesk took longer than the socket waits, so it could not confirm at the time \u2014 but vesk and its 10 frame(s) "
            "are gone. Checked just now.");
  // With no count at all, the informative text asks for a re-open rather than claiming either
  // result.
  EXPECT_EQ(forget_outcome(10, std::nullopt, std::nullopt, 0).informative("vesk"),
            "The delete may or may not have run, and this could not find out. Re-open vesk to see what is left before "
            "trying anything else.");
}

// Drives the whole window against the scripted daemon, so the rename, forget and reject buttons
// are exercised through their real requests and dialogs.
class EntityCorrectionsTest : public AskTest {
 protected:
  // Scripts the three replies the entity page asks for and opens client.rs (id 2) from a search,
  // then waits for the page text. Later tests rely on this data: edge 50 ("part of vesk") is the
  // one they reject, and frames 7 and 8 are the ones the forget looks up.
  void open_page() {
    daemon.on("proposals", R"({"kind":"proposals","proposals":[]})");
    daemon.on("relations", R"({"kind":"relations","node_id":2,"state":"found","total":1,"edges":[
        {"edge_id":50,"other_id":3,"other_label":"vesk","phrase":"part of","outgoing":true,"sightings":2,"last_seen_ms":1,"extractor":"ax-path"}]})");
    daemon.on("why", R"({"kind":"why","node_id":2,"source_count":2,"label":"client.rs","sources":[
        {"frame_id":7,"observed_at_ms":1},{"frame_id":8,"observed_at_ms":1}]})");
    window->show();
    window->search("client");
    // The origin is id 2, label client.rs, kind file, and 2 sources, matching the why reply's
    // source_count.
    window->open_entity({2, "client.rs", "file", 2});
    ASSERT_TRUE(column_shows("derived from the page itself, not guessed"));
  }
};

TEST_F(EntityCorrectionsTest, RenameRebuildsThePageUnderItsNote) {
  open_page();
  // log.typed queues what the rename prompt returns, so no real input dialog is needed.
  log.typed = {QString("net/client.rs")};
  // The first rename gets an empty reply, which must produce the failure alert; the second gets a
  // renamed reply with 2 sources and 1 relation.
  daemon.on("rename", std::vector<std::string>{"", R"({"kind":"renamed","node_id":2,"label":"net/client.rs","sources":2,"relations":1})"});
  QTest::mouseClick(find_button(window->column(), "Rename"), Qt::LeftButton);
  // The prompt and the failure alert both count as shown dialogs, hence the wait for two.
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return log.shown.size() == 2; }));
  EXPECT_EQ(log.shown[0].message, "What is this actually called?");
  EXPECT_EQ(log.shown[1].message, "Could not rename that.");
  // The first attempt used up the queued text, so it is queued again for the retry.
  log.typed = {QString("net/client.rs")};
  QTest::mouseClick(find_button(window->column(), "Rename"), Qt::LeftButton);
  ASSERT_TRUE(column_shows("2 memories and 1 relation now read \u201Cnet/client.rs\u201D. The old spelling still finds it."));
  // The note must be the first text in the column, which shows the page was rebuilt with the note
  // above it rather than appended to the old page.
  EXPECT_EQ(vesk_app_test::texts(window->column()).front(),
            "2 memories and 1 relation now read \u201Cnet/client.rs\u201D. The old spelling still finds it.");
  // The rebuilt page's origin keeps id 2, kind and source count but now carries the new label.
  EXPECT_EQ(window->screen().origin, (AskWindow::Origin{2, "net/client.rs", "file", 2}));
  EXPECT_EQ(daemon.requests_of("rename").back(), R"({"op":"rename","node_id":2,"label":"net/client.rs"})");
}

TEST_F(EntityCorrectionsTest, AForgetTheDaemonCouldNotConfirmIsMeasured) {
  open_page();
  // Each of the two preview replies is used once: the first for the confirmation, the second for
  // the after-check.
  daemon.on("forget_entity_preview",
            std::vector<std::string>{R"({"kind":"forget_entity_preview","node_id":2,"frames":2,"messages":0,"text_lines":4,"sightings":2,"nodes_deleted":1,"nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":1000000})",
                                     // The after-check: a new capture raised the count, but frame 7 is gone.
                                     R"({"kind":"forget_entity_preview","node_id":2,"frames":2,"messages":0,"text_lines":4,"sightings":2,"nodes_deleted":1,"nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":1000000})"});
  // An empty reply to the forget itself is the unconfirmed case that sends the window into the
  // after-check.
  daemon.on("forget_entity", "");
  // Frame 7's lookup gets an empty reply and frame 8's is found, so exactly 1 of the 2 frames
  // counts as gone.
  daemon.on("frame", std::vector<std::string>{"", R"({"kind":"frame","frame_id":8,"captured_at_ms":1,"expires_at_ms":2,"lines":[]})"});
  QTest::mouseClick(find_button(window->column(), "Forget everything about this"), Qt::LeftButton);
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return log.shown.size() == 2; }));
  // The confirmation uses the critical style, since the forget cannot be undone.
  EXPECT_EQ(log.shown[0].style, AskDialogs::Style::critical);
  EXPECT_EQ(log.shown[0].message, "Forget everything about client.rs?");
  EXPECT_EQ(log.shown[1].message, "Partly done, and still going.");
  // The expected half-way text derives from the lookups: 2 frames minus the 1 still found leaves 1
  // gone and 1 remaining.
  EXPECT_TRUE(log.shown[1].informative.startsWith("1 of 2 frame(s) are already gone and 1 remain."));
  EXPECT_EQ(daemon.requests_of("frame").size(), 2u);  // both frames of the set were looked for
  // Back to the search the page was opened from.
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return window->screen().kind == AskWindow::ScreenKind::results; }));
}

TEST_F(EntityCorrectionsTest, NothingToForgetAndACancelledForgetSendNothing) {
  open_page();
  // A preview with only nodes_kept is nothing_to_forget, so a single notice is expected and no
  // confirmation is asked for.
  daemon.on("forget_entity_preview", R"({"kind":"forget_entity_preview","node_id":2,"frames":0,"messages":0,"text_lines":0,"sightings":0,"nodes_deleted":0,"nodes_kept":2,"kept_sightings_lost":0,"bytes_freed":0})");
  QTest::mouseClick(find_button(window->column(), "Forget everything about this"), Qt::LeftButton);
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return log.shown.size() == 1; }));
  EXPECT_EQ(log.shown[0].message, "There is nothing to forget about client.rs.");
  daemon.on("forget_entity_preview", R"({"kind":"forget_entity_preview","node_id":2,"frames":1,"messages":0,"text_lines":0,"sightings":1,"nodes_deleted":1,"nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":0})");
  // The answer 1 selects Cancel on the confirmation that this preview now triggers.
  log.answers = {1};
  QTest::mouseClick(find_button(window->column(), "Forget everything about this"), Qt::LeftButton);
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return log.shown.size() == 2; }));
  // The closing quote in the search keeps the preview op, whose name starts the same way, from
  // counting as a forget request.
  EXPECT_TRUE(daemon.requests_of("forget_entity\"").empty());
  // After a cancel the button must be clickable again so the user can retry.
  EXPECT_TRUE(find_button(window->column(), "Forget everything about this")->isEnabled());
}

TEST_F(EntityCorrectionsTest, RejectingAListedRelationDimsItsRowOrSaysItFailed) {
  open_page();
  // The first reject gets an empty reply and must fail; the second gets ok.
  daemon.on("reject_relation", std::vector<std::string>{"", R"({"kind":"ok"})"});
  QAbstractButton* wrong = find_button(window->column(), "This is wrong");
  QTest::mouseClick(wrong, Qt::LeftButton);
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return log.shown.size() == 1; }));
  EXPECT_EQ(log.shown[0].message, "Could not remove that relation.");
  // A failed reject leaves the button enabled so the same row can be tried again.
  EXPECT_TRUE(wrong->isEnabled());
  QTest::mouseClick(wrong, Qt::LeftButton);
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return wrong->text().trimmed() == "removed"; }));
  EXPECT_FALSE(wrong->isEnabled());
  // Success dims the relation's row with a graphics effect on the row widget, not on the button.
  EXPECT_NE(wrong->parentWidget()->graphicsEffect(), nullptr);
  // Edge 50 is the only edge in open_page's relations reply.
  EXPECT_EQ(daemon.requests_of("reject_relation").back(), R"({"op":"reject_relation","edge_id":50})");
}

TEST_F(EntityCorrectionsTest, RejectingFromTheGraphAsksAndRebuildsThePage) {
  open_page();
  daemon.on("reject_relation", R"({"kind":"ok"})");
  // The answer 1 cancels the first confirmation raised from the graph.
  log.answers = {1};
  window->open_entity({2, "client.rs", "file", 2});
  ASSERT_TRUE(column_shows("derived from the page itself"));
  auto graphs = vesk_app_test::shown_views<NeighbourhoodView>(window->column());
  ASSERT_EQ(graphs.size(), 1u);
  auto* g = graphs[0];
  // Clicking halfway between the centre and the first neighbour's point lands on the edge between
  // them, which opens the reject confirmation.
  const QPointF c = g->centre_point(), p = g->points()[0];
  QTest::mouseClick(g, Qt::LeftButton, {}, ((c + p) / 2).toPoint());
  // The confirmation is raised within the click itself, so no pumping is needed before counting
  // it.
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].informative,
            "\"part of vesk\" goes. The frames stay, both entities stay, and the correction is remembered so extraction "
            "does not propose it again within the hour.");
  EXPECT_TRUE(daemon.requests_of("reject_relation").empty());  // cancelled
  // The why request count before the second click lets the rebuild be detected as one more why
  // request.
  const auto whys = daemon.requests_of("why").size();
  // With the queued Cancel used up, this confirmation goes ahead and the reject is sent.
  QTest::mouseClick(g, Qt::LeftButton, {}, ((c + p) / 2).toPoint());
  // A rebuilt page asks for its sources again, so one extra why request marks the rebuild.
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return daemon.requests_of("why").size() == whys + 1; }));
  EXPECT_EQ(daemon.requests_of("reject_relation").size(), 1u);
}

}  // namespace
}  // namespace vesk_app::ask
