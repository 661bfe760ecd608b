// The inbox: its two sections loading apart, their failure and empty texts, the decision cards
// and the merges that retire other cards, and the recognised entities by kind.
#include <gtest/gtest.h>

#include <QTest>

#include "ask_support.h"
#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/inbox_texts.h"
#include "vesk_app/ask/result_rows.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::find_button;
using vesk_app_test::HeldReplies;
using vesk_app_test::joined;
using vesk_app_test::texts;

// Drives the inbox screen of the ask window through held daemon replies and checks what each step
// leaves on screen. Opening the inbox sends a proposals request and a top request, and each of the
// two sections waits for and reports on only its own reply, so one can fail while the other is
// empty. proposal and proposals build the JSON of merge proposals, with labels of the form n<id>
// and one and two sources. The tests answer pending requests by op name and read the column back
// as text, while the pure text helpers are checked apart from any window.
std::string proposal(int id, int a, int b, const std::string& method = "alias") {
  return "{\"id\":" + std::to_string(id) + ",\"node_type\":\"file\",\"a_id\":" + std::to_string(a) + ",\"b_id\":" +
         std::to_string(b) + ",\"a_label\":\"n" + std::to_string(a) + "\",\"a_sources\":1,\"b_label\":\"n" + std::to_string(b) +
         "\",\"b_sources\":2,\"method\":\"" + method + "\"}";
}

std::string proposals(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) list += (i ? "," : "") + proposal(i + 1, 100 + 2 * i, 101 + 2 * i);
  return R"({"kind":"proposals","proposals":[)" + list + "]}";
}

// merge_method gives a sentence for each known method, falls back to "found by <method>" for an
// unknown one, and has its own text when the method is absent.
TEST(InboxTexts, MethodsHeadersAndAges) {
  EXPECT_EQ(merge_method("embedding"), "a model thought these two names look alike");
  EXPECT_EQ(merge_method("alias"), "these two share a spelling Vesk has seen recorded");
  EXPECT_EQ(merge_method("exact_normalized"), "found by exact_normalized");
  EXPECT_EQ(merge_method(std::nullopt), "Vesk did not say how it found this");
  struct Header {
    std::string kind;
    std::size_t n;
    QString text;
  } headers[] = {{"person", 2, "PEOPLE  \u00B7  2"},     {"person", 1, "PERSON  \u00B7  1"},
                 {"task", 1, "OPEN TASK  \u00B7  1"},    {"task", 3, "OPEN TASKS  \u00B7  3"},
                 {"repo", 2, "REPOSITORIES  \u00B7  2"}, {"open_question", 2, "STILL OPEN  \u00B7  2"},
                 {"org", 2, "ORGS  \u00B7  2"},          {"decision", 1, "DECISION  \u00B7  1"}};
  // Headers are upper case with the count after a middle dot, singular for one and plural
  // otherwise, and some kinds are renamed, such as repo to REPOSITORIES and open_question to STILL
  // OPEN.
  for (const Header& h : headers) EXPECT_EQ(group_header(h.kind, h.n), h.text) << h.kind;
  // A fixed clock in milliseconds; each age below is in seconds and is multiplied by 1000 before
  // it is subtracted from this.
  const std::int64_t now = 1'765'000'000'000;
  struct Age {
    std::int64_t ago_s;
    QString text;
  } ages[] = {{3600, "today"}, {36 * 3600, "yesterday"}, {3 * 86400, "3 days ago"}, {40 * 86400, Style::expires(now - 40 * 86'400'000LL)}};
  // One hour back reads today and 36 hours back reads yesterday, 3 days reads as a count of days,
  // and 40 days falls back to the same date text that Style::expires gives for that moment.
  for (const Age& a : ages)
    EXPECT_EQ(last_seen(*parse_reply("{\"last_seen_ms\":" + std::to_string(now - a.ago_s * 1000) + "}"), now), a.text);
  // A last_seen_ms of zero counts as never seen and gives no text at all.
  EXPECT_EQ(last_seen(*parse_reply(R"({"last_seen_ms":0})"), now), std::nullopt);
  // Two persons, one task, one node with no node_type, and two kinds the inbox does not know.
  const auto nodes = parse_reply(R"({"nodes":[{"node_type":"zeta"},{"node_type":"task"},{"node_type":"person"},{},{"node_type":"alpha"},{"node_type":"person"}]})");
  std::vector<std::string> kinds;
  for (auto& [kind, list] : grouped(objects_of(*nodes, "nodes"))) kinds.push_back(kind + ":" + std::to_string(list.size()));
  // Known kinds come first in a fixed order and the rest follow by name, with a missing node_type
  // grouped as ?; each group keeps its count.
  EXPECT_EQ(kinds, (std::vector<std::string>{"person:2", "task:1", "?:1", "alpha:1", "zeta:1"}));
}

// Opens the inbox in every test with a HeldReplies attached first, so both section requests stay
// pending until a test answers them by op.
class InboxTest : public AskTest {
 protected:
  void SetUp() override {
    AskTest::SetUp();
    // Attaching before show_inbox is what lets the two opening requests be held and inspected.
    held.attach(*window);
    window->show_inbox();
  }
  HeldReplies held;
};

TEST_F(InboxTest, EachSectionSaysItsOwnFailureOrEmptiness) {
  // Proposals are asked for first with a limit of 500, then the top nodes with a limit of 200.
  EXPECT_EQ(held.pending[0].line, R"({"op":"proposals","limit":500})");
  EXPECT_EQ(held.pending[1].line, R"({"op":"top","limit":200})");
  EXPECT_EQ(texts(window->column()),
            (std::vector<QString>{"What it knows about you", "WAITING ON YOU", "Loading uncertain items\u2026", "WHAT IT RECOGNISES",
                                  "Loading recognised people and work\u2026"}));
  // An empty reply to top is a failure, while an empty proposals list is a real empty queue; each
  // section shows its own text and only the failed one offers a retry.
  held.answer("top", "");
  held.answer("proposals", R"({"kind":"proposals","proposals":[]})");
  EXPECT_EQ(texts(window->column()),
            (std::vector<QString>{"What it knows about you", "WAITING ON YOU",
                                  "Nothing is waiting. This screen does not need you often \u2014 it only fills up when Vesk is "
                                  "unsure about something it read.",
                                  "WHAT IT RECOGNISES",
                                  "Could not load recognised items. Vesk could not look; this is not an empty list.",
                                  "Retry recognised items"}));
  // Retry asks for both sections again, and this time the failure is the other way round.
  QTest::mouseClick(find_button(window->column(), "Retry recognised items"), Qt::LeftButton);
  held.answer("proposals", "");
  held.answer("top", R"({"kind":"top","nodes":[]})");
  const QString page = joined(window->column());
  EXPECT_TRUE(page.contains("Could not load uncertain items. Vesk could not look; this is not an empty queue.\nRetry inbox"));
  EXPECT_TRUE(page.contains("Nothing yet. Vesk writes an entity down when it has seen the same name on your screen more than once."));
}

TEST_F(InboxTest, ThirtyProposalsShowTwentyFiveCardsAndCountTheRest) {
  // proposals(30) pairs nodes 100 and 101, 102 and 103, up to 158 and 159, so no two cards share a
  // node.
  held.answer("proposals", proposals(30));
  const QString page = joined(window->column());
  EXPECT_TRUE(page.contains("30 guesses the engine cannot settle on its own. None of them affects an answer until you "
                            "choose.  Showing the first 25."));
  // Only the first 25 get a card; the heading counts all 30, and the rest, 30 - 25 = 5, are
  // counted below the cards.
  EXPECT_EQ(page.count("Do these names refer to the same thing?"), 25);
  EXPECT_TRUE(page.contains("5 more are waiting. The queue is growing faster than it can be cleared"));
  // Reopening asks again, and the next answer replaces the whole list.
  window->open_inbox();
  held.answer("proposals", R"({"kind":"proposals","proposals":[)" + proposal(1, 10, 11, "embedding") +
                               R"(,{"id":2,"node_type":"file","a_id":3,"b_id":4,"a_label":"x","a_sources":1,"b_sources":1,"method":"alias"}]})");
  const QString two = joined(window->column());
  EXPECT_TRUE(two.contains("2 guesses the engine"));  // the record without b_label counts but has no card
  EXPECT_EQ(two.count("Do these names refer to the same thing?"), 1);
  // A card reads the method sentence, then each side's label with its source count, singular for 1
  // and plural for 2, with the Use this name choice between the sides.
  EXPECT_TRUE(two.contains("a model thought these two names look alike\nn10\n1 observation\nUse this name\nn11\n2 observations"));
  // With every proposal shown, the footer names how many there are to clear instead of counting
  // the rest.
  EXPECT_TRUE(two.contains("Clear these 2 and you can close this."));
}

TEST_F(InboxTest, AMergeSettlesItsCardAndRetiresTheOthersThatNameTheMergedNode) {
  // Proposals 1 (10 and 11), 2 (11 and 12) and 3 (10 and 13) share nodes, so settling one can
  // retire another.
  held.answer("proposals", R"({"kind":"proposals","proposals":[)" + proposal(1, 10, 11) + "," + proposal(2, 11, 12) + "," +
                               proposal(3, 10, 13) + "]}");
  held.answer("top", R"({"kind":"top","nodes":[]})");
  // Keep n10's name: 11 is merged away.
  auto use = window->column()->findChildren<QAbstractButton*>();
  QAbstractButton* keep10 = nullptr;
  for (auto* b : use)
    if (b->objectName() == "10" && b->parentWidget()->parentWidget()->objectName() == "pair:10:11") keep10 = b;
  ASSERT_NE(keep10, nullptr);
  QTest::mouseClick(keep10, Qt::LeftButton);
  QTest::mouseClick(keep10, Qt::LeftButton);  // a second click while saving sends nothing
  // Both section requests were already answered, so the single pending line is the judge_merge
  // request.
  ASSERT_EQ(held.pending.size(), 1u);
  EXPECT_EQ(held.pending[0].line, R"({"op":"judge_merge","proposal_id":1,"keep":10})");
  EXPECT_TRUE(joined(window->column()).contains("Saving your decision\u2026"));
  // The reply names the node that was merged away, 11.
  held.answer("judge_merge", R"({"kind":"ok","state":"merged:11"})");
  const QString page = joined(window->column());
  // The heading still counts the three proposals that were loaded.
  EXPECT_TRUE(page.contains("WAITING ON YOU\n3 guesses"));
  EXPECT_EQ(page.count("no longer applies \u2014 one of these was just merged"), 1);  // card 2 names 11
  EXPECT_EQ(page.count("Do these names refer to the same thing?"), 1);               // card 3 names only 10
  EXPECT_TRUE(page.contains("merged"));

  // A refused decision re-enables its card.
  QAbstractButton* separate = find_button(window->column(), "Keep them separate");
  QTest::mouseClick(separate, Qt::LeftButton);
  EXPECT_EQ(held.pending[0].line, R"({"op":"judge_merge","proposal_id":3,"keep":null})");
  // An empty reply is a refusal: the button comes back and the card says the decision was not
  // confirmed.
  held.answer("judge_merge", "");
  EXPECT_TRUE(separate->isEnabled());
  EXPECT_TRUE(joined(window->column()).contains("Could not confirm this decision. Try again."));
  // A reply after the panel moved on frees the proposal but changes no view.
  QTest::mouseClick(separate, Qt::LeftButton);
  window->close();
  window->show_inbox();
  held.answer("judge_merge", R"({"kind":"ok"})");
  EXPECT_FALSE(joined(window->column()).contains("kept apart"));
}

TEST_F(InboxTest, RecognisedEntitiesComeByKindWithStrengthBars) {
  // Node 3 is a file, a kind the section does not list, yet its score of 9 is the highest and
  // scales every bar.
  held.answer("top", R"({"kind":"top","nodes":[
      {"node_id":1,"node_type":"task","label":"ship it","score":1,"sources":1},
      {"node_id":2,"node_type":"person","label":"Ana","score":4,"sources":5,"aliases":1,"last_seen_ms":1764990000000},
      {"node_id":3,"node_type":"file","label":"a.rs","score":9,"sources":1},
      {"node_id":4,"node_type":"person","label":"Sam","sources":2}]})");
  const QString page = joined(window->column());
  // People come before open tasks; Ana's line joins her spelling count, sources and age, while
  // Sam, with no aliases or last_seen_ms, shows sources only.
  EXPECT_TRUE(page.contains("WHAT IT RECOGNISES\nPEOPLE  \u00B7  2\nAna\n+1 other spelling  \u00B7  5 sources  \u00B7  today\nSam\n"
                            "2 sources\nOPEN TASK  \u00B7  1\nship it\n1 source"));
  EXPECT_FALSE(page.contains("a.rs"));
  // Bars are read from shown widgets that carry a fraction property, in widget order: Ana at 4/9,
  // Sam at 0.02, ship it at 1/9.
  std::vector<double> fractions;
  for (QWidget* w : window->column()->findChildren<QWidget*>())
    if (w->property("fraction").isValid() && vesk_app_test::shown_under(w, window->column()))
      fractions.push_back(w->property("fraction").toDouble());
  // The best score of all nodes (9) sets the full bar; a node without a score gets the minimum.
  EXPECT_EQ(fractions, (std::vector<double>{4.0 / 9, 0.02, 1.0 / 9}));
  auto rows = vesk_app_test::shown_views<Row>(window->column());
  // The first shown row is Ana's; clicking it opens her node with its id, label, kind and source
  // count.
  QTest::mouseClick(rows[0], Qt::LeftButton);
  EXPECT_EQ(window->screen().origin, (AskWindow::Origin{2, "Ana", "person", 5}));

  window->open_inbox();
  // Keeps only the newest request, the top request of the reopened inbox, so the answer below is
  // taken by it.
  held.pending.erase(held.pending.begin(), held.pending.end() - 1);
  held.answer("top", R"({"kind":"top","nodes":[{"node_id":3,"node_type":"file","label":"a.rs","score":9,"sources":1},{"node_id":5,"node_type":"url","label":"u","score":1,"sources":1}]})");
  // A list holding only kinds that are not shown, a file and a url, gets its own empty text,
  // unlike a list with no nodes.
  EXPECT_TRUE(joined(window->column()).contains("Nothing yet of the kind worth knowing \u2014 no people, no projects"));
}

}  // namespace
}  // namespace vesk_app::ask
