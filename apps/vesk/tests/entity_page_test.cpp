// The entity page: its requests, its three replies arriving in any order, the relation captions
// and sentences, the grouped sources and the way back.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTest>
#include <algorithm>

#include "ask_support.h"
#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/neighbourhood_view.h"
#include "vesk_app/ask/result_rows.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::HeldReplies;
using vesk_app_test::joined;
using vesk_app_test::texts;

// Carries 1 source, while the why replies below state their own source_count, which is the count
// the page must show.
const AskWindow::Origin kOrigin{2, "client.rs", "file", 1};

// Builds one relation edge whose ids and label derive from i, for example edge(3) gives edge_id
// 503, other_id 103 and other label "n3", each with one sighting, no extractor, and a neighbour of
// kind repo with 4 sources.
std::string edge(int i, bool outgoing = true) {
  return "{\"edge_id\":" + std::to_string(500 + i) + ",\"other_id\":" + std::to_string(100 + i) + ",\"other_label\":\"n" +
         std::to_string(i) + "\",\"phrase\":\"uses\",\"outgoing\":" + (outgoing ? "true" : "false") +
         ",\"sightings\":1,\"last_seen_ms\":1,\"other_kind\":\"repo\",\"other_sources\":4}";
}

// total can exceed n so that a reply can claim more relations than it lists, as happens beyond the
// daemon's limit.
std::string relations(int n, int total) {
  std::string edges;
  for (int i = 0; i < n; ++i) edges += (i ? "," : "") + edge(i);
  return R"({"kind":"relations","node_id":2,"state":"found","total":)" + std::to_string(total) + R"(,"edges":[)" + edges + "]}";
}

class EntityPageTest : public AskTest {
 protected:
  // Attaching HeldReplies makes every request wait until held.answer replies to it, so the tests
  // choose the order and timing of replies.
  void SetUp() override {
    AskTest::SetUp();
    held.attach(*window);
    window->show();
  }
  HeldReplies held;
};

TEST_F(EntityPageTest, SendsItsThreeRequestsAndDrawsTheSameWhateverTheirOrder) {
  // The second proposal's label differs from the page's only in letter case. The second why source
  // has frame id 0 and an agent bundle, which stands for an agent conversation rather than a
  // captured frame.
  const std::map<std::string, std::string> replies = {
      {"proposals", R"({"kind":"proposals","proposals":[
          {"id":5,"node_type":"file","a_id":2,"b_id":8,"a_label":"client.rs","a_sources":1,"b_label":"net/client.rs","b_sources":3,"method":"alias"},
          {"id":6,"node_type":"file","a_id":2,"b_id":9,"a_label":"CLIENT.RS","a_sources":1,"b_label":"x","b_sources":3,"method":"alias"}]})"},
      {"relations", relations(2, 2)},
      {"why", R"({"kind":"why","node_id":2,"source_count":2,"label":"client.rs","sources":[
          {"frame_id":7,"observed_at_ms":1764999910000,"app_name":"Code","context":"client.rs"},
          {"frame_id":0,"observed_at_ms":1764990000000,"app_bundle_id":"claude"}]})"},
  };
  // The order starts sorted so that next_permutation walks all six orders before returning false.
  std::vector<std::string> order = {"proposals", "relations", "why"};
  std::optional<std::vector<QString>> first;
  // Each pass reopens the page, which must send the same three requests in the same order before
  // any reply arrives.
  do {
    window->open_entity(kOrigin);
    std::vector<std::string> sent;
    for (auto& p : held.pending) sent.push_back(p.line);
    EXPECT_EQ(sent, (std::vector<std::string>{R"({"op":"proposals","limit":20})", R"({"op":"relations","node_id":2})",
                                              R"({"op":"why","node_id":2})"}));
    for (const std::string& op : order) held.answer(op, replies.at(op));
    const auto shown = texts(window->column());
    // The texts drawn after the first order become the reference that every other order must match
    // exactly.
    if (!first) first = shown;
    EXPECT_EQ(shown, *first);
  } while (std::next_permutation(order.begin(), order.end()));
  const QString page = joined(window->column());
  // Only the proposal naming the label exactly (case counts) is shown.
  EXPECT_TRUE(page.contains("POSSIBLY THE SAME THING\nDo these names refer to the same thing?\nclient.rs\n1 observation"));
  EXPECT_FALSE(page.contains("CLIENT.RS\n"));
  // The header shows the why reply's 2 sources, not the 1 carried by kOrigin.
  EXPECT_TRUE(page.contains("file  \u00B7  2 sources"));
  EXPECT_TRUE(page.contains("one hop \u00B7 2 neighbours \u00B7 click one to open it"));
  // The neighbour caption line and the edge sentence run together in the text here; an edge with
  // no extractor is described as having no record of where it came from.
  EXPECT_TRUE(page.contains("uses n0\n1 observation  \u00B7  Vesk has no record of where this came from\nThis is wrong"));
  EXPECT_TRUE(page.contains("from an agent conversation \u2014 no pixels to open"));
  EXPECT_EQ(vesk_app_test::shown_views<NeighbourhoodView>(window->column()).size(), 1u);
}

// For 40 listed edges out of 52, the caption counts 5 drawn, 40 - 5 = 35 more listed below, and 52
// - 40 = 12 not sent at all.
TEST_F(EntityPageTest, CaptionsCountNeighboursAndWhatIsNotShown) {
  struct Case {
    int n, total;
    QString caption;
  } cases[] = {
      {1, 1, "one hop \u00B7 1 neighbour \u00B7 click one to open it"},
      {5, 5, "one hop \u00B7 5 neighbours \u00B7 click one to open it"},
      {40, 52, "one hop \u00B7 strongest 5 of 52 \u00B7 35 more below \u00B7 12 beyond the 40-relation limit are not shown"},
  };
  for (const Case& c : cases) {
    window->open_entity(kOrigin);
    held.answer("relations", relations(c.n, c.total));
    EXPECT_TRUE(joined(window->column()).contains(c.caption + "\n")) << c.n;
    // The proposals and why requests of this pass are never answered, so they are dropped before
    // the next pass opens the page again.
    held.pending.clear();
  }
}

// A found state with no edges is expected to read the same as an empty reply, as an unreachable
// daemon.
TEST_F(EntityPageTest, EmptyRelationsSayWhyAndAnUnreachableDaemonSaysSo) {
  struct Case {
    std::string reply;
    QString text;
  } cases[] = {
      {R"({"kind":"relations","node_id":2,"edges":[],"state":"none_found"})",
       "Vesk has read the screen text behind this and found nothing it was confident enough to state. Most batches of "
       "screen text contain no clear relation, so this is the ordinary answer."},
      {R"({"kind":"relations","node_id":2,"edges":[],"state":"off"})",
       "Nobody has looked. Reading relations means sending lines of screen text to a model, and you turned that one off "
       "during setup. `veskd relations --on` turns it back on and says what it costs first."},
      {R"({"kind":"relations","node_id":2,"edges":[],"state":"found"})", "Vesk is not reachable, so it cannot say."},
      {"", "Vesk is not reachable, so it cannot say."},
  };
  for (const Case& c : cases) {
    window->open_entity(kOrigin);
    held.answer("relations", c.reply);
    // An empty why reply leaves the header at 0 sources and adds the blocklist line.
    held.answer("why", "");
    const auto shown = texts(window->column());
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.text), shown.end()) << c.reply;
    EXPECT_TRUE(joined(window->column()).contains("file  \u00B7  0 sources"));
    EXPECT_TRUE(joined(window->column()).contains("no visible sources \u2014 a blocklist rule may cover them"));
    held.pending.clear();
  }
}

TEST_F(EntityPageTest, SourcesGroupByHourApplicationAndPlace) {
  // Built in local time, so the expected clock texts below do not depend on the machine's time
  // zone.
  const std::int64_t hour = QDateTime(QDate(2026, 12, 1), QTime(10, 0)).toMSecsSinceEpoch();
  const auto source = [](std::int64_t frame, std::int64_t at, const char* app, const char* place) {
    return "{\"frame_id\":" + std::to_string(frame) + ",\"observed_at_ms\":" + std::to_string(at) + ",\"app_name\":\"" + app +
           "\",\"context\":\"" + place + "\"}";
  };
  // Frames 1 and 2 fall at 10:01 and 10:02 with the same app and place, so they form one group
  // labelled with its newest time and ×2; frame 3 at 11:01 starts a group of its own.
  std::string sources = source(1, hour + 60'000, "Code", "a.rs") + "," + source(2, hour + 120'000, "Code", "a.rs") + "," +
                        source(3, hour + 3'600'000 + 60'000, "Code", "a.rs");
  window->open_entity(kOrigin);
  held.answer("why", R"({"kind":"why","node_id":2,"source_count":3,"label":"client.rs","sources":[)" + sources + "]}");
  // The day prefix is formatted with the system locale, as the page is expected to do.
  const QString day = QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(hour), QStringLiteral("MMM d, "));
  EXPECT_TRUE(joined(window->column()).contains(day + "10:02    Code   \u00D72\na.rs\n" + day + "11:01    Code\na.rs"));
  // The group opens its newest frame and is drawn as cited while the frame is shown.
  auto rows = vesk_app_test::shown_views<Row>(window->column());
  // The last row is the 11:01 group, so the second-last one is the two-frame group; clicking it
  // must open frame 2, its newest.
  Row* group = rows[rows.size() - 2];
  QTest::mouseClick(group, Qt::LeftButton);
  EXPECT_EQ(window->inspecting()->first, 2);
  EXPECT_TRUE(group->is_cited());
  // Escape closes the frame, and the group loses its cited look along with it.
  window->handle_escape();
  EXPECT_FALSE(group->is_cited());

  // 41 groups: 40 rows and the rest counted.
  std::string many;
  // Sources an hour apart never share a group, so 41 sources make 41 groups: 40 drawn as rows and
  // the last counted in the "and 1 more" line.
  for (int i = 0; i < 41; ++i) many += (i ? "," : "") + source(i + 1, hour + i * 3'600'000LL, "Code", "a.rs");
  window->open_entity(kOrigin);
  // Keeps only the newest request, which is this page's why (the last of the three it sends), and
  // drops the rest.
  held.pending.erase(held.pending.begin(), held.pending.end() - 1);
  held.answer("why", R"({"kind":"why","node_id":2,"source_count":41,"label":"client.rs","sources":[)" + many + "]}");
  EXPECT_TRUE(joined(window->column()).endsWith("\u2026 and 1 more"));
}

TEST_F(EntityPageTest, TheBackLinkNamesWhereItReturnsAndTakesYouThere) {
  // A page shown straight from results offers the way back to results.
  window->show_entity(2, "client.rs", "file", 1);
  EXPECT_EQ(texts(window->column()).front(), "\u2039  back to results");
  window->open_inbox();
  held.pending.clear();
  window->open_entity(kOrigin);
  EXPECT_EQ(texts(window->column()).front(), "\u2039  back to the inbox");
  held.pending.clear();
  // The first row is the back link; clicking it returns to the inbox it came from.
  QTest::mouseClick(vesk_app_test::shown_views<Row>(window->column()).front(), Qt::LeftButton);
  EXPECT_EQ(window->screen().kind, AskWindow::ScreenKind::inbox);
  // The inbox is loaded again on return, which is two fresh requests.
  EXPECT_EQ(held.pending.size(), 2u);  // a freshly loaded inbox
}

}  // namespace
}  // namespace vesk_app::ask
