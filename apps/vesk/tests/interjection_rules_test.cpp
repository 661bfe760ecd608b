// The pure interjection rules: search queries, semantic replies, candidates and their relevance,
// gates, quiet hours, card texts and the signals snapshot.
#include <gtest/gtest.h>

#include <cmath>

#include "interjection_support.h"
#include "vesk_app/interjection/rules.h"
#include "vesk_app/interjection/signals_snapshot.h"

namespace vesk_app::interjection {
namespace {

// Parses a JSON reply for the cases below. A string that does not parse fails the current test and
// prints the JSON, and the case then goes on with an empty Reply instead of stopping.
Reply object(const std::string& json) {
  auto r = parse_reply(json);
  EXPECT_TRUE(r) << json;
  return r.value_or(Reply{});
}

// Each title maps to the query that search_query derives from it. That is the trimmed text before
// an em dash when that piece is long enough. A piece as short as "ab" falls back to the later en
// dash, and with no usable separator the whole trimmed title is used.
TEST(InterjectionRules, SearchQueries) {
  struct Case {
    QString title, query;
  } cases[] = {
      {"Quarterly goals \u2014 Notes", "Quarterly goals"},
      // The piece before the em dash is too short and no other separator occurs.
      {"ab \u2014 Project plan", "ab \u2014 Project plan"},
      // No em dash: the whole title is its own first piece.
      {"notes.txt - Editor", "notes.txt - Editor"},
      // The later separators count only when the piece before the em dash is too short.
      {"ab \u2014 x \u2013 y", "ab \u2014 x"},
      {"ab - Plan \u2013 cd", "ab - Plan \u2013 cd"},
      {"a \u2014 b - c", "a \u2014 b - c"},
      {"  padded title  ", "padded title"},
      {"Release checklist \u2014 Notes", "Release checklist"},
  };
  for (const Case& c : cases) EXPECT_EQ(search_query(c.title), c.query) << c.title.toStdString();
}

TEST(InterjectionRules, SemanticReplies) {
  using C = SemanticReply::Case;
  // The muted sets differ per case. An open question is muted only by questions, while tasks shows
  // that muting "task" still lets an open question through as a card.
  const KindSet none, tasks{"task"}, questions{"open_question"};
  // "unavailable":true wins even over a complete card. A node_id or label of the wrong JSON type
  // is silence, and an absent or empty state_class is held as unclassified rather than given a
  // kind.
  struct Case {
    std::optional<std::string> reply;
    KindSet muted;
    C expected;
    std::optional<QString> package;
  } cases[] = {
      {std::nullopt, none, C::silent, std::nullopt},
      {"{}", none, C::silent, std::nullopt},
      {R"({"unavailable":true})", none, C::unavailable, std::nullopt},
      {R"({"unavailable":true,"node_id":7,"label":"l","state_class":"blocker"})", none, C::unavailable, std::nullopt},
      {R"({"unavailable":false})", none, C::silent, std::nullopt},
      {R"({"node_id":"7","label":"l","state_class":"task"})", none, C::silent, std::nullopt},
      {R"({"node_id":7,"label":3,"state_class":"task"})", none, C::silent, std::nullopt},
      {R"({"node_id":7,"label":"l","package_id":"p"})", none, C::unclassified, "p"},
      {R"({"node_id":7,"label":"l","state_class":"","package_id":"p"})", none, C::unclassified, "p"},
      {R"({"node_id":7,"label":"l","state_class":"open_question","package_id":"p"})", questions, C::muted, "p"},
      {R"({"node_id":7,"label":"l","state_class":"open_question","package_id":7})", tasks, C::card, std::nullopt},
  };
  for (const Case& c : cases) {
    // A reply of nullopt stays nullopt, so the first case covers the path where no reply arrived
    // at all, apart from "{}", which is an empty object.
    const auto reply = c.reply ? std::optional(object(*c.reply)) : std::nullopt;
    const SemanticReply r = classify_semantic_reply(reply, c.muted, "ctx");
    EXPECT_EQ(r.kind, c.expected) << c.reply.value_or("nil");
    // A card carries its package inside the Candidate, while muted and unclassified results carry
    // it beside the kind, so the check reads whichever field the case fills. A non-string
    // package_id reads as no package.
    const auto package = r.kind == C::card ? r.card.package_id : r.package_id;
    EXPECT_EQ(package, c.package) << c.reply.value_or("nil");
  }
  const SemanticReply card = classify_semantic_reply(
      object(R"({"node_id":9,"label":"Fix CI","state_class":"blocker","package_id":"pkg"})"), none, "Code \u00B7 x");
  // A semantic card prefixes its label with "Reopened: ", counts one source, takes full confidence
  // 1.0, and keeps the context string and package it was given.
  EXPECT_EQ(card.card, (Candidate{9, "Reopened: Fix CI", "blocker", 1, 1.0, "Code \u00B7 x", QString("pkg")}));
}

TEST(InterjectionRules, SearchCandidatesAndTheirRelevance) {
  const KindSet muted{"decision"};
  // A case without a confidence must yield no candidate at all. That covers a single source, the
  // muted decision kind, the person kind, a score given as a string, and a label that overlaps the
  // query "Release checklist" in either direction regardless of case.
  struct Case {
    std::string node;
    std::optional<double> confidence;  // none: not a candidate
  } cases[] = {
      {R"({"node_id":1,"node_type":"task","label":"Write notes","score":2.0,"sources":3})", 0.5 + 2.0 / 60},
      {R"({"node_id":1,"node_type":"task","label":"Write notes","score":2.0,"sources":1})", std::nullopt},
      {R"({"node_id":1,"node_type":"decision","label":"Write notes","score":2.0,"sources":3})", std::nullopt},
      {R"({"node_id":1,"node_type":"person","label":"Write notes","score":2.0,"sources":3})", std::nullopt},
      {R"({"node_id":1,"node_type":"task","label":"Write notes","score":"2","sources":3})", std::nullopt},
      // The label inside the query, or the query inside the label, ignoring case.
      {R"({"node_id":1,"node_type":"task","label":"RELEASE","score":2.0,"sources":3})", std::nullopt},
      {R"({"node_id":1,"node_type":"task","label":"the release checklist v2","score":2.0,"sources":3})", std::nullopt},
      // Capped: 0.99 at most, and the sources add at most 0.1.
      {R"({"node_id":1,"node_type":"open_question","label":"Why","score":1000.0,"sources":64})", 0.99},
      {R"({"node_id":1,"node_type":"task","label":"Why","score":6.0,"sources":64})", 0.75 + 0.1},
  };
  for (const Case& c : cases) {
    // Every case uses the same query and muted set, so only the node's own fields decide the
    // outcome.
    const auto got = search_candidate(object(c.node), "Release checklist", muted, "ctx");
    // ASSERT ends the test at the first case whose presence is wrong, so the NEAR check below
    // never dereferences an empty result.
    ASSERT_EQ(got.has_value(), c.confidence.has_value()) << c.node;
    if (got) {
      EXPECT_NEAR(got->confidence, *c.confidence, 1e-9) << c.node;
    }
  }
  // The first case's confidence, 0.5 + 2/60 ≈ 0.5333, reads as 53 percent. The query "x" and the
  // empty muted set keep that node a candidate.
  EXPECT_EQ(percent(search_candidate(object(cases[0].node), "x", {}, "c")->confidence), 53);
}

// Related candidates come from edges. An other_sources of 0, or none given, yields no candidate,
// and so does the blocker kind here. The expected confidences show the sightings adding at most
// 0.1, so 1000 sources and 100000 sightings reach only 0.78 + 0.1.
TEST(InterjectionRules, RelatedCandidatesAndTheirRelevance) {
  struct Case {
    std::string edge;
    std::optional<double> confidence;
  } cases[] = {
      {R"({"other_id":2,"other_kind":"task","other_label":"Ship","other_sources":3,"sightings":15})", 0.78 + 0.07},
      {R"({"other_id":2,"other_kind":"task","other_label":"Ship","other_sources":1,"sightings":0})", 0.64 + 0.035},
      {R"({"other_id":2,"other_kind":"task","other_label":"Ship","other_sources":0,"sightings":15})", std::nullopt},
      {R"({"other_id":2,"other_kind":"task","other_label":"Ship","sightings":15})", std::nullopt},
      {R"({"other_id":2,"other_kind":"blocker","other_label":"Ship","other_sources":3})", std::nullopt},
      {R"({"other_id":2,"other_kind":"task","other_label":"Ship","other_sources":1000,"sightings":100000})", 0.78 + 0.1},
  };
  for (const Case& c : cases) {
    const auto got = related_candidate(object(c.edge), "query", {}, "ctx");
    ASSERT_EQ(got.has_value(), c.confidence.has_value()) << c.edge;
    if (got) {
      EXPECT_NEAR(got->confidence, *c.confidence, 1e-9) << c.edge;
    }
  }
  // The first related case's expected confidence, 0.78 + 0.07, reads as 85 percent.
  EXPECT_EQ(percent(0.78 + 0.07), 85);
}

TEST(InterjectionRules, ChoosingKeepsTheFirstOfTheBest) {
  // Every candidate shares label, kind and sources, so only id and confidence decide equality.
  const auto c = [](std::int64_t id, double confidence) { return Candidate{id, "l", "task", 2, confidence, "", {}}; };
  // best_per_id keeps the highest confidence for each id, in first-seen order of ids. The repeated
  // c(1, 0.6) is not added twice, and c(3, 0), with zero confidence, is left out.
  EXPECT_EQ(best_per_id({c(1, 0.5), c(2, 0.7), c(1, 0.6), c(1, 0.6), c(3, 0)}),
            (std::vector<Candidate>{c(1, 0.6), c(2, 0.7)}));
  // On a tie at 0.9 the earlier candidate, id 2, wins, and an empty list gives no candidate.
  EXPECT_EQ(best_candidate({c(1, 0.7), c(2, 0.9), c(3, 0.9)}), c(2, 0.9));
  EXPECT_EQ(best_candidate({}), std::nullopt);
}

// With no history the gate is 74 percent, and an encouraged kind lowers it by 8 points. Five shown
// with one opened, and ten shown with two, raise it to 82. Four shown with none opened, or eight
// shown with two opened, leave it at 74.
TEST(InterjectionRules, Gates) {
  struct Case {
    std::int64_t shown, opened;
    bool encouraged;
    long gate;
  } cases[] = {{0, 0, false, 74}, {0, 0, true, 66}, {5, 1, false, 82}, {5, 1, true, 74},
               {4, 0, false, 74}, {8, 2, false, 74}, {10, 2, false, 82}};
  for (const Case& c : cases)
    EXPECT_EQ(percent(gate_for(c.shown, c.opened, c.encouraged)), c.gate) << c.shown << "/" << c.opened << c.encouraged;
}

// The start hour is quiet and the end hour is not. So 22–8 wraps midnight and covers 22 through 7,
// 8–22 covers 8 through 21, and an equal start and end such as 9–9 marks no hour quiet.
TEST(InterjectionRules, QuietHours) {
  struct Case {
    int start, end;
    std::vector<int> quiet, not_quiet;
  } cases[] = {{22, 8, {22, 23, 0, 7}, {8, 21, 12}}, {8, 22, {8, 21}, {22, 7}}, {9, 9, {}, {8, 9, 10}}};
  for (const Case& c : cases) {
    for (int h : c.quiet) EXPECT_TRUE(hour_is_quiet(h, c.start, c.end)) << h << " in " << c.start << "-" << c.end;
    for (int h : c.not_quiet) EXPECT_FALSE(hour_is_quiet(h, c.start, c.end)) << h << " in " << c.start << "-" << c.end;
  }
  // Both hours are written as two digits with ":00", joined by an en dash.
  EXPECT_EQ(quiet_span(22, 8), "22:00\u201308:00");
}

TEST(InterjectionRules, CardTexts) {
  // A commitment is headed as a Task, a person as a Memory, and an open question's evidence calls
  // it an unresolved question.
  struct Kind {
    QString kind, heading, evidence;
  } kinds[] = {{"open_question", "Open question", "4 sources behind this unresolved question."},
               {"task", "Task", "4 sources behind this task."},
               {"commitment", "Task", "4 sources behind this commitment."},
               {"decision", "Decision", "4 sources behind this decision."},
               {"blocker", "Blocker", "4 sources behind this blocker."},
               {"outcome", "Outcome", "4 sources behind this outcome."},
               {"person", "Memory", "4 sources behind this person."}};
  for (const Kind& k : kinds) {
    EXPECT_EQ(card_kind(k.kind), k.heading);
    EXPECT_EQ(evidence_line(4, k.kind), k.evidence);
  }
  // One source takes the singular "source".
  EXPECT_EQ(evidence_line(1, "task"), "1 source behind this task.");
  // With nothing shown yet, the metrics say there is no open history. With 10 shown and 2 opened
  // they report 20% opened. Without a relevance only the daily count appears, whatever the
  // history.
  struct Metrics {
    std::optional<double> relevance;
    std::int64_t today, cap, shown, opened;
    QString text;
  } metrics[] = {{0.86, 1, 2, 0, 0, "1 of 2 today \u00B7 86% relevance \u00B7 No open history yet"},
                 {0.78, 2, 4, 10, 2, "2 of 4 today \u00B7 78% relevance \u00B7 20% opened"},
                 {std::nullopt, 1, 2, 10, 2, "1 of 2 today"}};
  for (const Metrics& m : metrics) EXPECT_EQ(card_metrics(m.relevance, m.today, m.cap, m.shown, m.opened), m.text);
  // An empty set lists as "none". Otherwise the expected text is decision, then open_question
  // written as "unresolved question", then task.
  EXPECT_EQ(kind_list({}), "none");
  EXPECT_EQ(kind_list({"task", "open_question", "decision"}), "decision, unresolved question, task");
}

// Ids match regardless of case ("KEYNOTE") and may be a bundle id or a name. The bare word "zoom"
// and an empty id are not meeting apps.
TEST(InterjectionRules, MeetingApplications) {
  for (const char* id : {"us.zoom.xos", "com.apple.Keynote", "KEYNOTE", "com.microsoft.teams2", "Webex", "zoom.us"})
    EXPECT_TRUE(is_meeting_app(id)) << id;
  for (const char* id : {"", "org.gnome.TextEditor", "zoom", "code"}) EXPECT_FALSE(is_meeting_app(id)) << id;
}

TEST(InterjectionRules, SignalsSnapshot) {
  // The first argument, 3, becomes today's shown count. Among the counts, the later "shown" pair
  // (12) replaces the earlier 10, and pairs with an unknown name, a non-string name or no members
  // are skipped. Among the kinds, "muted" mutes, the other states seen here, including "x",
  // encourage, and a non-string kind is ignored.
  const auto s = signals_from(object(vesk_app_test::signals_reply(
      3, R"([["shown",10],["opened",2],["held_back",4],["shown",12],["odd",1],[5,5],[]])",
      R"([["task","muted"],["decision","encouraged"],["open_question","x"],[7,"muted"]])",
      R"([{"node_id":1,"item_kind":"task","label":"One","sources":2,"confidence":0.5,"at_ms":1},
          {"node_id":2,"item_kind":"task","label":"","at_ms":1},
          {"node_id":3,"item_kind":"task","at_ms":1},
          {"node_id":4,"item_kind":"decision","label":"Four","at_ms":1}])")));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->shown_total, 12);
  EXPECT_EQ(s->opened_total, 2);
  EXPECT_EQ(s->held_back_total, 4);
  EXPECT_EQ(s->shown_today, 3);
  EXPECT_EQ(s->muted, (KindSet{"task"}));
  EXPECT_EQ(s->encouraged, (KindSet{"decision", "open_question"}));
  // Items without a label are left out; missing numbers read as 0.
  EXPECT_EQ(s->held_back, (std::vector<Candidate>{{1, "One", "task", 2, 0.5, "", {}}, {4, "Four", "decision", 0, 0, "", {}}}));
  // No reply, or an object without held_back, gives no snapshot, and so does a held_back holding a
  // bare number. An empty held_back array alone is enough for a snapshot.
  EXPECT_FALSE(signals_from(std::nullopt));
  EXPECT_FALSE(signals_from(object("{}")));
  EXPECT_FALSE(signals_from(object(R"({"counts":[],"held_back":[1]})")));
  EXPECT_TRUE(signals_from(object(R"({"held_back":[]})")));
}

}  // namespace
}  // namespace vesk_app::interjection
