// The panel's search: what each outcome shows, the retry of a failed search, the rows and the
// phrase that counts sources, and replies that arrive after the screen moved on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "ask_support.h"
#include "vesk_app/ask/result_rows.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::find_button;
using vesk_app_test::joined;
using vesk_app_test::texts;

// source_phrase reads the reply's "sources" count: 1 takes the singular, a missing count gives 0,
// and a true "sources_truncated" prefixes "at least", so 64 truncated reads "at least 64 sources".
TEST(SourcePhrase, CountsWithTheSingularAndTheFloor) {
  struct Case {
    const char* node;
    const char* phrase;
  } cases[] = {
      {R"({"sources":1})", "1 source"},
      {R"({"sources":2})", "2 sources"},
      {R"({})", "0 sources"},
      {R"({"sources":64,"sources_truncated":true})", "at least 64 sources"},
      {R"({"sources":"3"})", "0 sources"},  // another type counts as missing
  };
  // Each expectation is tagged with its JSON, so a failure names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(source_phrase(*parse_reply(c.node)), c.phrase) << c.node;
}

// The cases run in order against one window, with the daemon's search reply rescripted before each
// case.
TEST_F(AskTest, EachSearchOutcomeHasItsOwnScreen) {
  struct Case {
    const char* query;
    const char* reply;  // "" for no reply
    // The column's label and button texts, in layout order, as texts() collects them.
    std::vector<QString> shown;
    bool compact;
    // Whether the query should reach the daemon: blank input and " ab " (two characters once
    // trimmed) are turned away locally, while "abc" goes out and is refused by the reply's
    // query_too_short flag.
    bool sent;
  } cases[] = {
      {"   ", "", {"Search your local memory, or press return to ask a question."}, true, false},
      {" ab ", "", {"Three characters or more."}, true, false},
      {"abc", R"({"kind":"search","nodes":[],"query_too_short":true})", {"Three characters or more \u2014 the index needs them."}, false, true},
      {"retry thing", R"({"kind":"search","nodes":[]})",
       {"NOTHING RELEVANT FOUND",
        "Vesk looked successfully, but found no local memory for \u201Cretry thing\u201D. Try broader words; it may also not "
        "have been captured or may be excluded."},
       false, true},
      {"retry thing", "",
       {"COULD NOT SEARCH LOCAL MEMORY",
        "Vesk could not complete the search \u2014 its daemon is unreachable or could not open your memory. Nothing was "
        "looked at, and your query is preserved.",
        "Retry"},
       false, true},
      {"retry", R"({"kind":"search","nodes":[
          {"node_id":1,"node_type":"repo","label":"vesk","score":2,"matched_label":true,"sources":1},
          {"node_id":2,"node_type":"file","label":"client.rs","score":1,"sources":64,"sources_truncated":true}]})",
       {"vesk", "repo  \u00B7  name  \u00B7  1 source", "client.rs", "file  \u00B7  seen alongside  \u00B7  at least 64 sources"},
       false, true},
  };
  // Each case closes and reopens the panel before searching, so it starts from the reopened panel
  // and not from the previous case's results.
  window->show();
  for (const Case& c : cases) {
    daemon.on("search", c.reply);
    // Requests pile up across cases, so the count is taken before this search and compared with
    // the count after it.
    const auto before = daemon.requests_of("search").size();
    window->close();
    window->show();
    window->search(QString::fromUtf8(c.query));
    // Only a sent query waits for a reply; a locally refused query is checked at once, with no
    // waiting.
    if (c.sent) {
      ASSERT_TRUE(column_shows(c.shown.front())) << c.query;
    }
    EXPECT_EQ(texts(window->column()), c.shown) << c.query;
    EXPECT_EQ(window->is_compact(), c.compact) << c.query;
    // At most one request per search: before + 1 when sent, unchanged when refused.
    EXPECT_EQ(daemon.requests_of("search").size(), before + (c.sent ? 1 : 0)) << c.query;
  }
  // Three letters go out trimmed, with the limit of 25.
  EXPECT_EQ(daemon.requests_of("search").front(), R"({"op":"search","query":"abc","limit":25})");
}

// The search fails, the field is then edited to other text, and Retry must still resend "retry
// thing" and put that text back in the field.
TEST_F(AskTest, RetrySearchesTheFailedQueryAgainWhateverTheFieldSays) {
  daemon.on("search", "");
  window->show();
  window->field()->setText("retry thing");
  window->search("retry thing");
  ASSERT_TRUE(column_shows("COULD NOT SEARCH LOCAL MEMORY"));
  window->field()->setText("something else");
  // Rescripted before the click, so the retried search succeeds and shows a row.
  daemon.on("search", R"({"kind":"search","nodes":[{"node_id":1,"node_type":"repo","label":"vesk","score":2,"sources":3}]})");
  // find_button matches only a visible button, so a missing Retry gives a null target here.
  QTest::mouseClick(find_button(window->column(), "Retry"), Qt::LeftButton);
  ASSERT_TRUE(column_shows("vesk"));
  EXPECT_EQ(window->field()->text(), "retry thing");
  EXPECT_EQ(daemon.requests_of("search").back(), R"({"op":"search","query":"retry thing","limit":25})");
}

// HeldReplies queues every request, and answer() serves the oldest pending request of that
// operation.
TEST_F(AskTest, OldResultsStayUntilTheReplyAndLateRepliesAreDropped) {
  vesk_app_test::HeldReplies held;
  held.attach(*window);
  window->show();
  window->search("first");
  held.answer("search", R"({"kind":"search","nodes":[{"node_id":1,"node_type":"repo","label":"vesk","score":2,"sources":3}]})");
  // "second" stays pending, and the "vesk" row from "first" must remain on screen meanwhile.
  window->search("second");
  EXPECT_EQ(texts(window->column()).front(), "vesk");  // results stay while the next search runs
  window->search("third");
  // This reply goes to the oldest pending search, "second", which "third" has replaced, so the
  // panel must drop it.
  held.answer("search", R"({"kind":"search","nodes":[{"node_id":2,"node_type":"repo","label":"stale","score":2,"sources":3}]})");
  EXPECT_FALSE(joined(window->column()).contains("stale"));
  // Only the reply to the latest search, "third", is shown.
  held.answer("search", R"({"kind":"search","nodes":[{"node_id":3,"node_type":"repo","label":"fresh","score":2,"sources":3}]})");
  EXPECT_EQ(texts(window->column()).front(), "fresh");
}

TEST_F(AskTest, ARowOpensItsEntityAndAnInertRowDoesNothing) {
  vesk_app_test::HeldReplies held;
  held.attach(*window);
  window->show();
  window->search("vesk");
  // Node 4 of type repo with 3 sources becomes the entity screen's Origin{4, "vesk", "repo", 3}
  // when the row is clicked.
  held.answer("search", R"({"kind":"search","nodes":[{"node_id":4,"node_type":"repo","label":"vesk","score":2,"sources":3}]})");
  auto rows = vesk_app_test::shown_views<Row>(window->column());
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0]->openable());
  QTest::mouseClick(rows[0], Qt::LeftButton);
  EXPECT_EQ(window->screen().kind, AskWindow::ScreenKind::entity);
  EXPECT_EQ(window->screen().origin, (AskWindow::Origin{4, "vesk", "repo", 3}));

  // A row built directly, outside any window; with false as its last argument it must report not
  // openable, keep the arrow cursor and ignore hover.
  Row inert(300, {}, false);
  EXPECT_FALSE(inert.openable());
  EXPECT_EQ(inert.cursor().shape(), Qt::ArrowCursor);
  // A synthesized enter event drives the hover handling without a real pointer.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&inert, &enter);
  EXPECT_FALSE(inert.hovering());
  // Cited paints amber whatever the hover; a plain row ignores the citation.
  inert.set_cited(true);
  EXPECT_EQ(inert.border_width(), 1);
  // A cited row draws a 1-pixel border at about 0.55 alpha, checked to within 0.005.
  EXPECT_NEAR(inert.border().alphaF(), 0.55, 0.005);
  // With true as its last argument, a cited row shows no border and a transparent background.
  Row plain(300, {}, true);
  plain.set_cited(true);
  EXPECT_EQ(plain.border_width(), 0);
  EXPECT_EQ(plain.background(), QColor(Qt::transparent));
}

}  // namespace
}  // namespace vesk_app::ask
