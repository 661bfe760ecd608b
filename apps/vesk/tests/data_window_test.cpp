// The data window: storage and retention for full, partial and missing status, deleting expired
// pixels, agent connections, the profile, and the recent handoffs with their package details.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "modal_support.h"
#include "qt_support.h"
#include "scripted_daemon.h"
#include "vesk_app/data_window.h"
#include "vesk_app/display_formats.h"
#include "vesk_app/handoff_history.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::click;
using vesk_app_test::ModalAnswerer;
using vesk_app_test::pump_until;

// Parses a reply and marks the test failed on bad JSON. It then returns an empty Reply so the test
// goes on to its remaining checks.
Reply reply(const std::string& json) {
  auto r = parse_reply(json);
  EXPECT_TRUE(r) << json;
  return r.value_or(Reply{});
}

// Wraps a JSON array as the "row" member and returns it as the array that delivery_line takes. The
// any_list result is dereferenced, so the text must be an array.
JsonArray row(const std::string& json) {
  const Reply r = reply(R"({"row":)" + json + "}");
  return *any_list(r, "row");
}

// Sizes show as whole MB: 1073741824 / 1048576 = 1024 against the 5120 MB screenshot figure, and
// 52428800 gives 50 with no cap. A -1, a string or a fraction is unavailable, and a missing nodes
// field makes entities unavailable. A real 0 stays 0.
TEST(DataTextsTest, StorageTotalsForFullAndPartialStatus) {
  struct Case {
    const char* status;
    const char* totals;
  } cases[] = {
      {R"({"pixel_bytes":1073741824,"db_bytes":52428800,"frames":1200,"nodes":34})",
       "Screenshots  1024 MB of 5120 MB\nDatabase     50 MB, uncapped\n1200 frames, 34 entities"},
      // What the daemon could not measure is unavailable, never zero.
      {R"({"pixel_bytes":-1,"db_bytes":"52428800","frames":-1})",
       "Screenshots  unavailable\nDatabase     unavailable\nframes unavailable, entities unavailable"},
      {R"({"pixel_bytes":0,"db_bytes":1.5,"frames":0,"nodes":0})",
       "Screenshots  0 MB of 5120 MB\nDatabase     unavailable\n0 frames, 0 entities"},
  };
  for (const Case& c : cases) EXPECT_EQ(storage_totals(reply(c.status)), c.totals) << c.status;
}

// One sentence gives the period and one gives what expires. A positive expired count wins even
// when a next expiry is given. With zero expired, a next expiry gives its date and no next expiry
// gives "no stored pixels waiting". A missing count is unavailable, and a missing period changes
// only the first sentence.
TEST(DataTextsTest, RetentionSaysWhatExpires) {
  const std::string next = std::to_string(1'800'000'000'000);
  struct Case {
    std::string status;
    std::string text;
  } cases[] = {
      {R"({"retention_days":30,"expired_pixel_frames":1})",
       "Screenshot pixels are retained for 30 days. 1 screenshot payload is expired now."},
      {R"({"retention_days":30,"expired_pixel_frames":3,"next_pixel_expiry_ms":)" + next + "}",
       "Screenshot pixels are retained for 30 days. 3 screenshot payloads are expired now."},
      {R"({"retention_days":7,"expired_pixel_frames":0,"next_pixel_expiry_ms":)" + next + "}",
       "Screenshot pixels are retained for 7 days. The next screenshot pixels expire " +
           medium_date_short_time(1'800'000'000'000).toStdString() + "."},
      {R"({"retention_days":30,"expired_pixel_frames":0})",
       "Screenshot pixels are retained for 30 days. There are no stored screenshot pixels waiting to expire."},
      {R"({"retention_days":30})",
       "Screenshot pixels are retained for 30 days. The number of expired screenshot payloads is unavailable."},
      {R"({"expired_pixel_frames":0})",
       "The screenshot retention period is unavailable. There are no stored screenshot pixels waiting to expire."},
  };
  for (const Case& c : cases) EXPECT_EQ(retention_text(reply(c.status)).toStdString(), c.text) << c.status;
}

// Rows are read by position. In ["p1","agent",at,3,1200,1,0] the 1200 is tokens, the 1 is evidence
// references and the 0 is left out, while the 3 does not appear. "agent" and "human" get their own
// phrases, and other destinations show as they are. A row with only its id leaves every other part
// unavailable.
TEST(HandoffTextsTest, DeliveryLines) {
  const std::int64_t at = 1'765'000'000'000;
  const std::string when = short_date_medium_time(at).toStdString();
  struct Case {
    std::string row;
    std::string line;
  } cases[] = {
      {R"(["p1","agent",)" + std::to_string(at) + R"(,3,1200,1,0])",
       when + "  to an agent\n1 evidence reference \u00B7 1200 tokens  \u00B7  0 left out"},
      {R"(["p2","human",)" + std::to_string(at) + R"(,3,1,4,2])",
       when + "  to you\n4 evidence references \u00B7 1 token  \u00B7  2 left out"},
      {R"(["p3","mcp",)" + std::to_string(at) + R"(,3,10,2,1])",
       when + "  to mcp\n2 evidence references \u00B7 10 tokens  \u00B7  1 left out"},
      // Missing positions: the destination is unknown and the counts unavailable, not zero.
      {R"(["p4"])", "Time unavailable  to unknown\nevidence references unavailable \u00B7 tokens unavailable  \u00B7  "
                    "left out unavailable"},
  };
  for (const Case& c : cases) EXPECT_EQ(delivery_line(row(c.row)).toStdString(), c.line) << c.row;
}

// Referenced counts entities, screens and messages, skipping empty lists, and says "nothing" when
// all are empty. A missing list reads unavailable instead of being skipped. Delivered changes
// appears only for transition_ids, a missing token_cost reads unavailable and a missing policy
// reads unknown. Omissions are [reason, count] pairs: ["x"] without a count is left out, and an
// unlisted reason such as quota shows as it is.
TEST(HandoffTextsTest, PackageDetails) {
  struct Case {
    const char* package;
    const char* detail;
  } cases[] = {
      {R"({"package_id":"pk","node_ids":[1,2,3],"state_ids":[],"frame_ids":[9],"message_ids":[],"sighting_ids":[],)"
       R"("contradiction_ids":[],"transition_ids":[],"token_cost":1200,"omissions":[],"policy_version":"p1"})",
       "Referenced  3 entities, 1 screen\nCost     1200 tokens\nPolicy   p1\nID       pk"},
      {R"({"package_id":"pk","node_ids":[],"state_ids":[],"frame_ids":[],"message_ids":[],"sighting_ids":[],)"
       R"("contradiction_ids":[],"transition_ids":[4,5],"token_cost":0,"omissions":[["budget",2],["quota",1],["x"]]})",
       "Referenced  nothing\nDelivered changes  2\nCost     0 tokens\nLeft out\n  2 left out \u2014 no room left "
       "in the message\n  1 left out \u2014 quota\nPolicy   unknown\nID       pk"},
      {R"({"package_id":"pk","node_ids":[1],"message_ids":[7,8],"state_ids":[],"sighting_ids":[],)"
       R"("contradiction_ids":[],"policy_version":"p2"})",
       "Referenced  1 entity, screens unavailable, 2 messages\nCost     unavailable\nPolicy   p2\nID       pk"},
  };
  for (const Case& c : cases) EXPECT_EQ(package_detail(reply(c.package)).toStdString(), c.detail) << c.package;
  for (const auto& [reason, phrase] : std::vector<std::pair<QString, QString>>{
           {"budget", "no room left in the message"}, {"policy", "a rule said not to send it"},
           {"scope", "it belonged to different work"}, {"stale", "newer evidence had replaced it"}, {"other", "other"}})
    EXPECT_EQ(readable_omission(reason), phrase);
}

// Makes n rows in the positional layout above: alternating agent and human, each 1 ms older, with
// 100 * (i + 1) tokens and i evidence references. Row 0 therefore reads "0 evidence references ·
// 100 tokens".
proto::Response deliveries(int n) {
  proto::Response::RecentDeliveries r;
  for (int i = 0; i < n; ++i)
    r.deliveries.emplace_back("pkg-" + std::to_string(i), i % 2 == 0 ? "agent" : "human", 1'765'000'000'000 - i, 3,
                              100 * (i + 1), i, 0);
  return r;
}

// The policy string lets a test tell which of several answers was drawn.
proto::Response package(const std::string& id, const std::string& policy) {
  proto::Response::ContextPackage p;
  p.package_id = id;
  p.policy_version = policy;
  p.node_ids = {1, 2, 3};
  p.frame_ids = {4};
  p.token_cost = 1200;
  p.created_at_ms = 1'765'000'000'000;
  return p;
}

// SetUp scripts a full answer for each request. A test may replace any of them before showing the
// window, and the failure test calls SetUp again to restore them. The members are declared so that
// HOME and the config variable are set before the client and window exist. The window, built on
// the client, is destroyed first.
class DataWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
    proto::Response::Status s;
    s.pixel_bytes = 1024LL * 1048576;
    s.db_bytes = 50LL * 1048576;
    s.frames = 1200;
    s.nodes = 34;
    s.retention_days = 30;
    s.expired_pixel_frames = 3;
    s.expired_pixel_bytes = 1048576;
    daemon.answer("status", s);
    proto::Response::Connections c;
    c.clis = {{"Claude Code", true, true, "x"}, {"Codex", true, false, "vesk-daemon install --apply --agent codex"},
              {"Cursor", true, false, ""}, {"Gemini CLI", false, false, ""}};
    daemon.answer("connections", c);
    proto::Response::Profile p;
    p.body = "Works on the billing service.";
    p.cited = 1;
    p.uncited_dropped = 2;
    daemon.answer("profile", p);
    daemon.answer("recent_deliveries", deliveries(8));
    daemon.answer("inspect_context_package", package("pkg-0", "v1"));
  }
  QString text(const char* name) {
    auto* l = window.view<QLabel>(name);
    return l != nullptr ? l->text() : QStringLiteral("<none>");
  }
  // The window counts as loaded once its stack exists and none of the four sections still shows a
  // Loading or Checking placeholder.
  bool loaded() {
    return pump_until([&] {
      return window.stack() != nullptr && !text("retention").startsWith("Loading") &&
             !text("handoffs").startsWith("Loading") && !text("profile_body").startsWith("Loading") &&
             !text("connections").startsWith("Checking");
    });
  }
  // Titles are compared after trimming surrounding whitespace.
  std::vector<QPushButton*> buttons(const QString& title) {
    std::vector<QPushButton*> out;
    for (auto* b : window.stack()->findChildren<QPushButton*>())
      if (b->text().trimmed() == title) out.push_back(b);
    return out;
  }
  // Keeps only labels visible within the panel, which leaves out hidden rows. An empty name
  // matches every label, as it does in Qt's findChildren.
  QStringList visible_texts(const char* name) {
    QStringList out;
    for (auto* l : window.stack()->findChildren<QLabel*>(name))
      if (l->isVisibleTo(window.panel())) out << l->text();
    return out;
  }

  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  vesk_app_test::ScriptedDaemon daemon;
  DaemonClient client;
  DataWindow window{client};
};

// There is one Retry button per section, four in all, and each is hidden while its read succeeds.
TEST_F(DataWindowTest, EverySectionFromTheDaemon) {
  window.show();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(text("storage_totals"), "Screenshots  1024 MB of 5120 MB\nDatabase     50 MB, uncapped\n1200 frames, 34 entities");
  EXPECT_EQ(text("retention"), "Screenshot pixels are retained for 30 days. 3 screenshot payloads are expired now.");
  EXPECT_TRUE(window.view<QPushButton>("delete_expired")->isEnabled());
  EXPECT_EQ(text("profile_body"), "Works on the billing service.");
  EXPECT_EQ(text("profile_meta"), "Written from 1 thing Vesk already recognises, and nothing else. Forget any one of "
                                  "them and this paragraph goes with it.\n2 sentences were thrown away for claiming "
                                  "something Vesk had never seen.");
  QStringList connections;
  for (auto* l : window.view<QWidget>("connection_rows")->findChildren<QLabel*>()) connections << l->text();
  EXPECT_EQ(connections.join(" | ").toStdString(),
            "Agents can read your memory and cannot change it. Nothing an agent says gets written back, so a model\u2019s "
            "mistake cannot end up in your history. | Claude Code   \u00B7   connected | Codex   \u00B7   installed, not "
            "connected | vesk-daemon install --apply --agent codex | Cursor   \u00B7   installed \u2014 Vesk does not "
            "speak to it yet | Gemini CLI   \u00B7   not installed");
  EXPECT_TRUE(buttons("Retry").size() == 4);
  for (QPushButton* retry : buttons("Retry")) EXPECT_FALSE(retry->isVisibleTo(window.panel()));
}

// Every failed read says so, offers Retry, and shows no figure; Retry loads everything again.
TEST_F(DataWindowTest, FailedReadsAreNeverEmpty) {
  // Each of the four reads fails.
  for (const char* op : {"status", "connections", "profile", "recent_deliveries"}) daemon.fail(op);
  window.show();
  ASSERT_TRUE(pump_until([&] { return text("profile_meta") == "This is a failed read, not an empty profile."; }));
  ASSERT_TRUE(pump_until([&] { return text("handoffs").startsWith("Could not"); }));
  ASSERT_TRUE(pump_until([&] { return text("connections").startsWith("Could not"); }));
  ASSERT_TRUE(pump_until([&] { return text("retention").startsWith("Could not"); }));
  // The storage line and the profile body give their own unreachable text. The delete button is
  // disabled because no expired pixels are known.
  EXPECT_EQ(text("storage_totals"), "Vesk is not reachable, so it cannot report its size.");
  EXPECT_EQ(text("retention"), "Could not load retention. Vesk could not look; these are unavailable, not zero.");
  EXPECT_EQ(text("connections"), "Could not load agent connections. Vesk could not look; no connection state is shown.");
  EXPECT_EQ(text("handoffs"), "Could not load handoffs. Vesk could not look; this is unavailable, not none.");
  EXPECT_EQ(text("profile_body"), "Vesk is not reachable, so it cannot show this.");
  EXPECT_FALSE(window.view<QPushButton>("delete_expired")->isEnabled());
  const auto retries = buttons("Retry");
  ASSERT_EQ(retries.size(), 4u);
  for (QPushButton* retry : retries) EXPECT_TRUE(retry->isVisibleTo(window.panel()));

  // SetUp scripts the answers again, replacing the failures. One Retry then reloads every section,
  // so each read has been made twice.
  SetUp();
  click(retries.back());
  ASSERT_TRUE(loaded());
  EXPECT_EQ(daemon.requests_of("profile").size(), 2u);
  EXPECT_EQ(daemon.requests_of("recent_deliveries").size(), 2u);
  EXPECT_EQ(text("profile_body"), "Works on the billing service.");
}

// Empty answers read as "nothing yet", not as failures: no deliveries, an empty profile with no
// meta line, and a status holding only the period, which leaves nothing to delete.
TEST_F(DataWindowTest, EmptyAnswersReadAsNothingYet) {
  daemon.answer("recent_deliveries", deliveries(0));
  daemon.answer("profile", proto::Response::Profile{});
  proto::Response::Status s;
  s.retention_days = 30;
  daemon.answer("status", s);
  window.show();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(text("handoffs"), "Nothing sent yet. Agent and desktop handoffs will appear here.");
  EXPECT_EQ(text("profile_body"), "Nothing yet. Vesk writes this from what it already recognises, a few times a day.");
  EXPECT_EQ(text("profile_meta"), "");
  EXPECT_EQ(text("retention"), "Screenshot pixels are retained for 30 days. There are no stored screenshot pixels waiting to expire.");
  EXPECT_FALSE(window.view<QPushButton>("delete_expired")->isEnabled());
}

// Cancelling the confirmation sends nothing and leaves the button usable. The confirmation rounds
// 1048576 bytes to "about 1.0 MB".
TEST_F(DataWindowTest, DeletingExpiredPixelsConfirmsThenReports) {
  window.show();
  ASSERT_TRUE(loaded());
  {
    ModalAnswerer cancel(ModalAnswerer::choose("Cancel"));
    click(window.view<QPushButton>("delete_expired"));
    EXPECT_EQ(cancel.alerts, std::vector<std::string>{
                                 "Delete expired screenshot pixels? / 3 expired screenshot payloads (about 1.0 MB) will be "
                                 "removed.\n\nFrame records, extracted text, provenance, entities, and memory will remain. / "
                                 "[Delete expired pixels, Cancel]"});
    EXPECT_TRUE(window.view<QPushButton>("delete_expired")->isEnabled());
  }
  EXPECT_TRUE(daemon.requests_of("delete_expired_pixels").empty());

  // Success reports the counts and reloads the status, and zero removed changes only the heading.
  // No answer reports the failure and keeps the button enabled.
  struct Case {
    std::optional<proto::Response> reply;
    const char* report;
  } cases[] = {
      {proto::Response(proto::Response::ExpiredPixelsDeleted{3, 1048576}),
       "Expired pixels deleted. / 3 screenshot payloads removed; 1.0 MB freed. Extracted text and memory were kept. / [OK]"},
      {proto::Response(proto::Response::ExpiredPixelsDeleted{0, 0}),
       "No expired pixels remained. / 0 screenshot payloads removed; 0.0 MB freed. Extracted text and memory were kept. / [OK]"},
      {std::nullopt, "Could not delete expired pixels. / The daemon did not answer. / [OK]"},
  };
  for (const Case& c : cases) {
    if (c.reply) daemon.answer("delete_expired_pixels", c.reply->clone());
    else daemon.fail("delete_expired_pixels");
    // Counted first, so the reload check sees only the one status request this deletion causes.
    const auto reloads = daemon.requests_of("status").size();
    // Clicks the first button of each alert: it confirms the deletion and then dismisses the
    // report, so alerts[1] is the report.
    ModalAnswerer answerer([](QWidget* dialog) {
      auto* alert = dynamic_cast<Alert*>(dialog);
      click(alert->button(alert->button_titles().front()));
    });
    click(window.view<QPushButton>("delete_expired"));
    ASSERT_TRUE(pump_until([&] { return answerer.alerts.size() == 2; }));
    EXPECT_EQ(answerer.alerts[1], c.report);
    if (c.reply) {
      ASSERT_TRUE(pump_until([&] { return daemon.requests_of("status").size() == reloads + 1; }));  // reloaded
      ASSERT_TRUE(loaded());
    } else {
      EXPECT_TRUE(window.view<QPushButton>("delete_expired")->isEnabled());
    }
  }
}

// Of eight handoffs, three rows show, and one button shows or hides the other five, changing its
// title each time. After a reload with only three handoffs, the button is gone.
TEST_F(DataWindowTest, EightHandoffsShowThreeAndTheRestOnRequest) {
  window.show();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(window.delivery_ids().size(), 8u);
  // Views a layout takes in are shown a moment later.
  ASSERT_TRUE(pump_until([&] { return visible_texts("handoff_line").size() == 3; }));
  EXPECT_TRUE(visible_texts("handoff_line")[0].endsWith("0 evidence references \u00B7 100 tokens  \u00B7  0 left out"));
  const auto earlier = buttons("Show earlier handoffs");
  ASSERT_EQ(earlier.size(), 1u);
  click(earlier[0]);
  EXPECT_EQ(visible_texts("handoff_line").size(), 8);
  EXPECT_EQ(earlier[0]->text().trimmed(), "Hide earlier handoffs");
  click(earlier[0]);
  EXPECT_EQ(visible_texts("handoff_line").size(), 3);
  EXPECT_EQ(earlier[0]->text().trimmed(), "Show earlier handoffs");

  daemon.answer("recent_deliveries", deliveries(3));
  window.reload();
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(pump_until([&] { return visible_texts("handoff_line").size() == 3; }));
  EXPECT_TRUE(buttons("Show earlier handoffs").empty());
}

// Inspecting the first handoff asks once for its package by the row's id and shows the details
// under the row; the same button hides them. A failed read keeps the row open with its message,
// and the button then closes it.
TEST_F(DataWindowTest, InspectingAHandoffShowsItsPackage) {
  window.show();
  ASSERT_TRUE(loaded());
  QPushButton* inspect = buttons("Inspect handoff")[0];
  click(inspect);
  EXPECT_EQ(inspect->text().trimmed(), "Hide details");
  ASSERT_TRUE(pump_until([&] { return visible_texts("").join("\n").contains("Policy   v1"); }));
  const QString shown = visible_texts("").join("\n");
  EXPECT_TRUE(shown.contains("Referenced  3 entities, 1 screen\nCost     1200 tokens\nPolicy   v1\nID       pkg-0")) << shown.toStdString();
  EXPECT_EQ(daemon.requests_of("inspect_context_package"),
            std::vector<std::string>{R"({"op":"inspect_context_package","package_id":"pkg-0"})"});
  click(inspect);
  EXPECT_EQ(inspect->text().trimmed(), "Inspect handoff");
  EXPECT_FALSE(visible_texts("").join("\n").contains("Policy   v1"));

  // A failure says so and the button offers to close; inspecting again asks afresh.
  daemon.fail("inspect_context_package");
  click(inspect);
  ASSERT_TRUE(pump_until([&] { return inspect->text().trimmed() == "Close details"; }));
  EXPECT_TRUE(visible_texts("").join("\n").contains(
      "Could not open this handoff. Vesk could not look; this is unavailable, not empty. Close the details and inspect "
      "again to retry."));
  click(inspect);
  EXPECT_EQ(inspect->text().trimmed(), "Inspect handoff");
}

// Collapsing a row while its details load and expanding it again shows only the second answer.
TEST_F(DataWindowTest, OnlyTheLatestDetailRequestWrites) {
  window.show();
  ASSERT_TRUE(loaded());
  // The daemon holds every inspect request. The two queued answers go out in order, so the first
  // carries policy "first" and the second "second".
  daemon.hold("inspect_context_package");
  daemon.answer_next("inspect_context_package", package("pkg-0", "first"));
  daemon.answer_next("inspect_context_package", package("pkg-0", "second"));
  QPushButton* inspect = buttons("Inspect handoff")[0];
  // Expand, collapse and expand again: the button ends on "Hide details", and two requests are
  // made.
  click(inspect);
  click(inspect);
  click(inspect);
  EXPECT_EQ(inspect->text().trimmed(), "Hide details");
  // Releases the first answer. It belongs to the request made before the collapse, so it writes
  // nothing and the row keeps its loading text.
  daemon.release_one("inspect_context_package");
  // The second request reaches the daemon once the first has been answered and handed over.
  ASSERT_TRUE(pump_until([&] { return daemon.requests_of("inspect_context_package").size() == 2; }));
  // Lets the first completion run before the check that it drew nothing.
  QApplication::processEvents();
  ASSERT_TRUE(pump_until([&] { return visible_texts("").join("\n").contains("Loading handoff details\u2026"); }));
  EXPECT_FALSE(visible_texts("").join("\n").contains("Policy   first"));
  // Releasing the rest answers the second request, whose details are the ones shown.
  daemon.release("inspect_context_package");
  ASSERT_TRUE(pump_until([&] { return visible_texts("").join("\n").contains("Policy   second"); }));
}

}  // namespace
}  // namespace vesk_app
