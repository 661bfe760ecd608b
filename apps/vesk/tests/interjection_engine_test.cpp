// The interjection engine through a scripted daemon and a fake desktop: every decision line a
// cycle can leave, what each request carries, start-up, cooldowns and freshness.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <functional>

#include "interjection_support.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/user_defaults.h"

namespace vesk_app::interjection {
namespace {

using vesk_app_test::editor;
using vesk_app_test::InterjectionRig;
using vesk_app_test::pump_until;
using vesk_app_test::signals_reply;

// A search reply of one node.
std::string search_reply(const std::string& kind, double score, int sources, const std::string& label = "Write the notes") {
  // Node 5 is the single match; its score and sources feed the relevance that the engine computes.
  return R"({"kind":"search","nodes":[{"node_id":5,"node_type":")" + kind + R"(","label":")" + label +
         R"(","score":)" + std::to_string(score) + R"(,"sources":)" + std::to_string(sources) + "}]}";
}
// A delivery decision reply carrying the daemon's route and reason strings.
std::string route_reply(const std::string& route, const std::string& reason) {
  return R"({"kind":"delivery_decision","route":")" + route + R"(","reason":")" + reason + R"("})";
}
// A semantic reply with no node, so the cycle moves on to the search path.
const std::string kSemanticSilent = R"({"kind":"semantic_interjection"})";
const std::string kWorthy = search_reply("task", 20.0, 8);  // 20/22 + log2(9)/60 rounds to 96

// Turns the shared Presentation Mode off when the test ends, also after a failed assertion, so it
// cannot carry into later tests.
struct PresentationOff {
  ~PresentationOff() { PresentationMode::shared().set_enabled(false); }
};

// One row of the decision table: a name for the trace, the change to make to a fresh rig, and the
// decision line expected.
struct Case {
  const char* name;
  std::function<void(InterjectionRig&)> arrange;
  QString decision;
};

TEST(InterjectionEngine, EveryDecisionLine) {
  // Builds an arrangement that starts from the editor app, changes one field of it, and puts the
  // result in front.
  const auto app = [](std::function<void(ForegroundApp&)> change) {
    return [change](InterjectionRig& r) {
      ForegroundApp a = editor();
      change(a);
      r.desktop->front = a;
    };
  };
  // Builds an arrangement with a search relevant enough to be routed and a routing reply of the
  // given route and reason.
  const auto routed = [](const std::string& route, const std::string& reason) {
    return [route, reason](InterjectionRig& r) {
      r.daemon.on("search", kWorthy);
      r.daemon.on("route_delivery", route_reply(route, reason));
    };
  };
  // Rows run from the settings and the daily cap of 2, through the foreground app and its window,
  // to the semantic path, the search and the route.
  const Case cases[] = {
      {"interruptions off", [](InterjectionRig&) { UserDefaults::set(policy::kEnabledKey, false); },
       "Stayed quiet \u00B7 interruptions are off"},
      {"quiet hours",
       [](InterjectionRig& r) {
         UserDefaults::set(policy::kQuietKey, true);
         // With quiet hours on, 23:30 falls inside the 22:00 to 08:00 span.
         r.now.setTime(QTime(23, 30));
       },
       "Stayed quiet \u00B7 quiet hours 22:00\u201308:00"},
      {"daily cap", [](InterjectionRig& r) { r.load_signals(signals_reply(2)); }, "Stayed quiet \u00B7 daily cap reached"},
      {"no frontmost application", [](InterjectionRig& r) { r.desktop->front.reset(); },
       "Stayed quiet \u00B7 Vesk itself was in front"},
      {"own window", app([](ForegroundApp& a) { a.is_self = true; }), "Stayed quiet \u00B7 Vesk itself was in front"},
      {"own identifier", app([](ForegroundApp& a) { a.bundle_id = "com.vesk.app"; }),
       "Stayed quiet \u00B7 Vesk itself was in front"},
      {"zoom", app([](ForegroundApp& a) { a.bundle_id = "us.zoom.xos"; }),
       "Stayed quiet \u00B7 meeting or presentation app detected"},
      {"keynote", app([](ForegroundApp& a) { a.bundle_id = "com.apple.KEYNOTE"; }),
       "Stayed quiet \u00B7 meeting or presentation app detected"},
      {"window unreadable", app([](ForegroundApp& a) { a.window.reset(); }),
       "Stayed quiet \u00B7 the foreground window title was unavailable"},
      {"two characters", app([](ForegroundApp& a) { a.window->title = " ab\t"; }),
       "Stayed quiet \u00B7 the foreground window had no usable title"},
      {"blanks", app([](ForegroundApp& a) { a.window->title = "   \t "; }),
       "Stayed quiet \u00B7 the foreground window had no usable title"},
      {"no title", app([](ForegroundApp& a) { a.window->title.reset(); }),
       "Stayed quiet \u00B7 the foreground window had no usable title"},
      {"full screen", app([](ForegroundApp& a) { a.window->full_screen = true; }),
       "Stayed quiet \u00B7 full-screen focus detected"},
      {"muted semantic kind",
       [](InterjectionRig& r) {
         // open_question is muted in the stances, so the semantic item of that class is held back.
         r.load_signals(signals_reply(0, "[]", R"([["open_question","muted"]])"));
         r.daemon.on("next_semantic_interjection",
                     R"({"kind":"semantic_interjection","node_id":7,"label":"l","state_class":"open_question","package_id":"pkg-1"})");
       },
       "Stayed quiet \u00B7 unresolved question is muted"},
      {"unclassified",
       [](InterjectionRig& r) {
         // A semantic item without state_class has no kind to show.
         r.daemon.on("next_semantic_interjection",
                     R"({"kind":"semantic_interjection","node_id":7,"label":"l","package_id":"pkg-1"})");
       },
       "Stayed quiet \u00B7 vesk could not say what kind of item this is"},
      {"semantic unavailable",
       [](InterjectionRig& r) {
         // An unavailable semantic reply ends the cycle as unavailable rather than quiet.
         r.daemon.on("next_semantic_interjection", R"({"kind":"semantic_interjection","unavailable":true})");
       },
       "Delivery unavailable \u00B7 vesk could not apply its policy"},
      {"search failed", [](InterjectionRig& r) { r.daemon.fail("search"); },
       "Stayed quiet \u00B7 local memory was unavailable"},
      {"nothing matched", [](InterjectionRig& r) { r.daemon.on("search", R"({"kind":"search","nodes":[]})"); },
       "Stayed quiet \u00B7 nothing matched this window"},
      {"no candidate", [](InterjectionRig& r) { r.daemon.on("search", search_reply("person", 5.0, 9)); },
       "Stayed quiet \u00B7 no relevant open item was found"},
      {"routing unavailable", [](InterjectionRig& r) {
         r.daemon.on("search", kWorthy);
         // The search is relevant, but its routing request fails, so policy cannot be applied.
         r.daemon.fail("route_delivery");
       },
       "Delivery unavailable \u00B7 vesk could not apply its policy"},
      {"blocked", routed("blocked", "blocked_policy"), "Stayed quiet \u00B7 blocked policy"},
      {"stale", routed("hold", "held_stale"), "Stayed quiet \u00B7 held stale"},
      {"held muted", routed("hold", "held_muted"), "Stayed quiet \u00B7 held muted"},
      {"cooldown", routed("hold", "held_cooldown"), "Stayed quiet \u00B7 this item is in its 7-day cooldown"},
      {"unsafe", routed("hold", "held_unsafe_surface"), "Stayed quiet \u00B7 held unsafe surface"},
      {"low relevance",
       [](InterjectionRig& r) {
         // held_low_relevance gets a sentence with both numbers, 53 against the 74 gate, and
         // held_cooldown has its own text too; the other reasons appear with their underscores
         // turned into spaces.
         r.daemon.on("search", search_reply("task", 2.0, 3));
         r.daemon.on("route_delivery", route_reply("hold", "held_low_relevance"));
       },
       "Stayed quiet \u00B7 53 relevance was below the 74 gate"},
      {"spoke", routed("human", "interrupted_human"), "Spoke \u00B7 96 relevance cleared the 74 gate"},
      {"reopened",
       [](InterjectionRig& r) {
         r.daemon.on("next_semantic_interjection",
                     R"({"kind":"semantic_interjection","node_id":7,"label":"l","state_class":"open_question"})");
       },
       "Spoke \u00B7 a reopened unresolved question came back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterjectionRig rig;
    // Every case starts from a silent semantic reply, and its arrangement may override that.
    rig.daemon.on("next_semantic_interjection", kSemanticSilent);
    rig.make();
    // Arranging after make lets a case change the desktop, clock, settings and signals that the
    // controller's cycle then reads.
    c.arrange(rig);
    // consider runs one cycle, and await_decision waits for the line that cycle writes.
    rig.controller->consider();
    EXPECT_EQ(rig.await_decision(), c.decision);
  }
}

TEST(InterjectionEngine, PresentationModeStopsTheSemanticPath) {
  InterjectionRig rig;
  PresentationOff off;
  // Outside Presentation Mode, this waiting semantic item would be spoken.
  rig.daemon.on("next_semantic_interjection",
                R"({"kind":"semantic_interjection","node_id":7,"label":"l","state_class":"task"})");
  rig.make();
  PresentationMode::shared().set_enabled(true);
  // The semantic request is still sent, with interruption_safe false and the rig's hour of 12, and
  // the cycle ends quiet without any search.
  rig.controller->consider();
  EXPECT_EQ(rig.await_decision(), "Stayed quiet \u00B7 Presentation Mode");
  EXPECT_EQ(rig.daemon.requests_of("next_semantic_interjection"),
            (std::vector<std::string>{R"({"op":"next_semantic_interjection","interruption_safe":false,"local_hour":12})"}));
  EXPECT_TRUE(rig.daemon.requests_of("search").empty());
}

TEST(InterjectionEngine, PresentationModeDuringTheSearchIsUnsafe) {
  InterjectionRig rig;
  PresentationOff off;
  rig.daemon.on("next_semantic_interjection", kSemanticSilent);
  rig.daemon.on("search", kWorthy);
  rig.daemon.on("route_delivery", route_reply("hold", "held_unsafe_surface"));
  // The search is held so that Presentation Mode can be switched on while it is in flight.
  rig.daemon.hold("search");
  rig.make();
  rig.controller->consider();
  ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("search").size() == 1; }));
  PresentationMode::shared().set_enabled(true);
  rig.daemon.release("search");
  EXPECT_EQ(rig.await_decision(), "Stayed quiet \u00B7 held unsafe surface");
  const auto routes = rig.daemon.requests_of("route_delivery");
  ASSERT_EQ(routes.size(), 1u);
  // The route request made after the switch reports interruption_safe false.
  EXPECT_NE(routes[0].find(R"("interruption_safe":false)"), std::string::npos) << routes[0];
}

TEST(InterjectionEngine, WhatTheRequestsCarry) {
  InterjectionRig rig;
  rig.daemon.on("next_semantic_interjection", kSemanticSilent);
  rig.daemon.on("search", search_reply("task", 2.0, 3));
  rig.daemon.on("route_delivery", route_reply("hold", "held_low_relevance"));
  rig.make();
  rig.controller->consider();
  ASSERT_EQ(rig.await_decision(), "Stayed quiet \u00B7 53 relevance was below the 74 gate");
  // For the editor window, the query is Release checklist, with a limit of 40 nodes.
  EXPECT_EQ(rig.daemon.requests_of("search"),
            (std::vector<std::string>{R"({"op":"search","query":"Release checklist","limit":40})"}));
  // The matched node's relations are looked up by its id, 5.
  EXPECT_EQ(rig.daemon.requests_of("relations"), (std::vector<std::string>{R"({"op":"relations","node_id":5})"}));
  // Relevance and the gate go out in thousandths, 533 and 740, and show as 53 and 74 in the
  // decision line; the flags describe a fresh, allowed, unmuted item within budget that needs a
  // person.
  EXPECT_EQ(rig.daemon.requests_of("route_delivery"),
            (std::vector<std::string>{
                R"({"op":"route_delivery","relevance_millis":533,"minimum_relevance_millis":740,"policy_available":true,)"
                R"("policy_allows":true,"fresh":true,"muted":false,"cooling_down":false,"within_budget":true,)"
                R"("agent_can_act":false,"requires_human":true,"interruption_safe":true})"}));
  // The route and reason from the reply are recorded against the node.
  EXPECT_EQ(rig.daemon.requests_of("record_human_delivery"),
            (std::vector<std::string>{
                R"({"op":"record_human_delivery","node_id":5,"relevance_millis":533,"route":"hold","reason":"held_low_relevance"})"}));
  // A held-back item is recorded as such for the weekly review.
  ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("record_interjection_outcome").size() == 1; }));
  // The confidence carries the full relevance fraction, while the millis above give it as 533.
  EXPECT_EQ(rig.daemon.requests_of("record_interjection_outcome")[0],
            R"({"op":"record_interjection_outcome","node_id":5,"item_kind":"task","outcome":"held_back",)"
            R"("confidence":0.5333333333333333,"sources":3})");
}

TEST(InterjectionEngine, RelatedItemsClearTheGateAndTheBestIsRouted) {
  InterjectionRig rig;
  rig.daemon.on("next_semantic_interjection", kSemanticSilent);
  // The node matched by the search is no candidate (one source), but its relation is.
  rig.daemon.on("search", search_reply("task", 2.0, 1));
  // Edge 1 leads to node 8, a task with 3 sources seen 15 times; edge 2 leads to node 9, with one
  // source and no sightings.
  rig.daemon.on("relations", R"({"kind":"relations","node_id":5,"state":"found","edges":[
      {"edge_id":1,"other_id":8,"other_label":"Ship the fix","phrase":"blocks","outgoing":true,"sightings":15,
       "last_seen_ms":1,"other_kind":"task","other_sources":3},
      {"edge_id":2,"other_id":9,"other_label":"Weak","phrase":"mentions","outgoing":true,"sightings":0,
       "last_seen_ms":1,"other_kind":"task","other_sources":1}]})");
  rig.daemon.on("route_delivery", route_reply("human", "interrupted_human"));
  // The package id in this reply becomes the package of the card that is shown.
  rig.daemon.on("record_human_delivery", R"({"kind":"human_delivery","package_id":"pkg-9"})");
  rig.make();
  rig.controller->consider();
  // The routed candidate is node 8, at relevance 85, above the 74 gate.
  EXPECT_EQ(rig.await_decision(), "Spoke \u00B7 85 relevance cleared the 74 gate");
  ASSERT_TRUE(rig.controller->current());
  EXPECT_EQ(rig.controller->current()->id, 8);
  EXPECT_EQ(rig.controller->current()->package_id, "pkg-9");
  // The context joins the front app's name and its window title with a middle dot.
  EXPECT_EQ(rig.controller->current()->context, "Text Editor \u00B7 Release checklist \u2014 Notes");
  EXPECT_EQ(rig.controller->current_accounting(), Accounting::search_card);
}

TEST(InterjectionEngine, GatesFollowAdoptionAndEncouragement) {
  struct Gate {
    std::string counts, stances;
    int minimum;
  } gates[] = {{R"([["shown",5],["opened",1]])", "[]", 820},
               {R"([["shown",5],["opened",1]])", R"([["task","encouraged"]])", 740},
               {"[]", R"([["task","encouraged"]])", 660}};
  // Against the 740 gate seen with no signals, five shown with one opened gives 820, an encouraged
  // task kind brings that back to 740, and encouragement with no history gives 660.
  for (const Gate& g : gates) {
    SCOPED_TRACE(g.counts + g.stances);
    InterjectionRig rig;
    rig.daemon.on("next_semantic_interjection", kSemanticSilent);
    rig.daemon.on("search", kWorthy);
    rig.daemon.on("route_delivery", route_reply("hold", "held_stale"));
    rig.make();
    // The signals reply carries none shown today, followed by the outcome counts and the kind
    // stances of the row.
    rig.load_signals(signals_reply(0, g.counts, g.stances));
    rig.controller->consider();
    rig.await_decision();
    // Only the minimum is checked; the held_stale reply just ends the cycle.
    ASSERT_EQ(rig.daemon.requests_of("route_delivery").size(), 1u);
    EXPECT_NE(rig.daemon.requests_of("route_delivery")[0].find("\"minimum_relevance_millis\":" + std::to_string(g.minimum)),
              std::string::npos);
  }
}

TEST(InterjectionEngine, CooldownAndFreshness) {
  struct Fresh {
    const char* name;
    std::optional<double> shown_days_ago;
    // When set, this is the app the fake desktop reports after its first look; an empty inner
    // value means nothing is in front.
    std::optional<std::optional<ForegroundApp>> later;
    const char* cooling;
    const char* fresh;
  } cases[] = {
      {"shown six days ago", 6, std::nullopt, R"("cooling_down":true)", R"("fresh":true)"},
      {"shown eight days ago", 8, std::nullopt, R"("cooling_down":false)", R"("fresh":true)"},
      {"switched application", std::nullopt, std::optional<ForegroundApp>(ForegroundApp{"org.mozilla.firefox", false, "Firefox", std::nullopt}),
       R"("cooling_down":false)", R"("fresh":false)"},
      {"nothing in front any more", std::nullopt, std::optional<ForegroundApp>(), R"("cooling_down":false)",
       R"("fresh":false)"},
  };
  for (const Fresh& c : cases) {
    SCOPED_TRACE(c.name);
    InterjectionRig rig;
    rig.daemon.on("next_semantic_interjection", kSemanticSilent);
    rig.daemon.on("search", kWorthy);
    rig.daemon.on("route_delivery", route_reply("hold", "held_cooldown"));
    rig.desktop->later = c.later;
    // Node 5's key is stamped the given number of days before the rig's clock; six days is within
    // the cooldown and eight is past it.
    if (c.shown_days_ago) {
      QJsonObject recent;
      recent.insert("5:task", static_cast<double>(rig.now.toSecsSinceEpoch()) - *c.shown_days_ago * 86400);
      UserDefaults::set(policy::kRecentKey, recent);
    }
    rig.make();
    rig.controller->consider();
    rig.await_decision();
    ASSERT_EQ(rig.daemon.requests_of("route_delivery").size(), 1u);
    const std::string route = rig.daemon.requests_of("route_delivery")[0];
    // A different app in front later, or none at all, makes the item not fresh, without touching
    // the cooldown.
    EXPECT_NE(route.find(c.cooling), std::string::npos) << route;
    EXPECT_NE(route.find(c.fresh), std::string::npos) << route;
  }
}

TEST(InterjectionEngine, TestContextReplacesTheDesktop) {
  InterjectionRig rig(std::nullopt);  // nothing in front: the test context is all that is looked at
  // The test context stands in for the front window's title and is labelled QA as its app.
  vesk_testing::ScopedEnv context("VESK_INTERJECTION_TEST_CONTEXT", "Release checklist \u2014 Notes");
  rig.daemon.on("next_semantic_interjection",
                R"({"kind":"semantic_interjection","node_id":7,"label":"Ship","state_class":"task"})");
  rig.make();
  rig.controller->start();
  // The first cycle comes after the short delay of a test context.
  EXPECT_EQ(rig.await_decision(), "Spoke \u00B7 a reopened task came back");
  EXPECT_EQ(rig.controller->current()->context, "QA \u00B7 Release checklist \u2014 Notes");
  // The fake desktop was never asked.
  EXPECT_EQ(rig.desktop->looks, 0);
}

TEST(InterjectionEngine, StartingTwiceStartsOnce) {
  InterjectionRig rig(std::nullopt);
  vesk_testing::ScopedEnv context("VESK_INTERJECTION_TEST_CONTEXT", "");
  // Stale keys under both prefixes, plus the qiv recent record, are written before start so that
  // start's clean-up can be checked.
  for (const char* prefix : {"vesk", "qiv"})
    for (const char* name : {"shown_day", "muted_kinds", "encouraged_kinds"})
      UserDefaults::set(QString(prefix) + ".interjections." + name, 1);
  UserDefaults::set("qiv.interjections.recent", 1);
  // The engine's own recent record, which must survive the clean-up.
  UserDefaults::set(policy::kRecentKey, QJsonObject{{"1:task", 1.0}});
  rig.make();
  std::vector<std::int64_t> counts;
  // The digest count callback is set before start, so its first report, 0, is caught.
  rig.controller->on_digest_count_changed = [&](std::int64_t n) { counts.push_back(n); };
  rig.controller->start();
  // A second start must not schedule another cycle or repeat the status and signals requests.
  rig.controller->start();
  EXPECT_TRUE(rig.controller->started());
  // An empty test context still reads the real desktop (here: nothing in front).
  EXPECT_EQ(rig.await_decision(), "Stayed quiet \u00B7 Vesk itself was in front");
  // Exactly one status request and one interjection_signals request show that start ran once.
  ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("status").size() == 1 && rig.daemon.requests_of("interjection_signals").size() == 1; }));
  EXPECT_EQ(counts.front(), 0);
  for (const char* prefix : {"vesk", "qiv"})
    for (const char* name : {"shown_day", "muted_kinds", "encouraged_kinds"})
      EXPECT_TRUE(UserDefaults::value(QString(prefix) + ".interjections." + name).isUndefined()) << prefix << name;
  EXPECT_TRUE(UserDefaults::value("qiv.interjections.recent").isUndefined());
  // The engine's own records stay.
  EXPECT_FALSE(UserDefaults::value(policy::kRecentKey).isUndefined());
  // One look at the desktop means a single cycle ran.
  EXPECT_EQ(rig.desktop->looks, 1);
}

}  // namespace
}  // namespace vesk_app::interjection
