// The interjection self-checks: fourteen named checks, a summary line and the exit status.
#include "vesk_app/interjection/self_checks.h"

#include <QJsonDocument>

namespace vesk_app::interjection {
namespace {

using Case = SemanticReply::Case;

// Parses a JSON fixture into a reply, or nullopt when parsing fails, which makes every member
// check below false.
std::optional<Reply> object(std::string_view json) { return parse_reply(json); }

// A fully classified reply used three times against different mute sets, so only the mute set
// changes the outcome.
const char* kSample = R"({"node_id":7,"label":"Ship the socket fix","state_class":"open_question","package_id":"pkg-1"})";
// The same reply without state_class, which leads to the unclassified case.
const char* kSampleWithoutClass = R"({"node_id":7,"label":"Ship the socket fix","package_id":"pkg-1"})";

// A member "is" a value only when present with that JSON type.
bool is_bool(const std::optional<Reply>& r, std::string_view name, bool v) { return r && bool_member(*r, name) == v; }
bool is_int(const std::optional<Reply>& r, std::string_view name, std::int64_t v) { return r && int_member(*r, name) == v; }
bool is_text(const std::optional<Reply>& r, std::string_view name, std::string_view v) {
  return r && string_member(*r, name) == v;
}

// True only when the whole text parses cleanly and its top level is an object; an array or
// trailing text fails.
bool one_json_object(const RequestLine& line) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line.text), &error);
  return error.error == QJsonParseError::NoError && doc.isObject();
}

}  // namespace

// Binds each check subject to the real rule or request builder; other SelfCheckSubjects values can
// put other functions in their place.
SelfCheckSubjects SelfCheckSubjects::real() {
  return {.hour_is_quiet = &interjection::hour_is_quiet,
          .classify = &classify_semantic_reply,
          .accounting = &accounting_rule,
          .route_delivery = &requests::route_delivery,
          .human_delivery = &requests::record_human_delivery,
          .human_outcome = &requests::record_human_outcome};
}

// Every check runs even after a failure. Each prints one ok or FAIL line, and the count of
// failures decides the summary and the return value.
int run_self_checks(const SelfCheckSubjects& s, std::FILE* out) {
  int failures = 0;
  const auto check = [&](const char* name, bool passed) {
    if (!passed) ++failures;
    std::fprintf(out, "  %s %s\n", passed ? "ok  " : "FAIL", name);
  };
  // Fixtures: no kinds muted, only open_question muted, and only task muted.
  const KindSet none, open_question{QStringLiteral("open_question")}, task{QStringLiteral("task")};
  const QString code = QStringLiteral("Code \u00B7 STATE.md"), c = QStringLiteral("c");

  // Both edges are covered: 22 is quiet and 8 is not, and the window wraps through 0.
  check("quiet hours wrap midnight exactly as the daemon does",
        s.hour_is_quiet(22, 22, 8) && s.hour_is_quiet(23, 22, 8) && s.hour_is_quiet(0, 22, 8) &&
            s.hour_is_quiet(7, 22, 8) && !s.hour_is_quiet(8, 22, 8) && !s.hour_is_quiet(21, 22, 8) &&
            !s.hour_is_quiet(12, 22, 8));

  // Every flag is set to the value a sender could drop or default away, so each must appear as
  // given in the encoded request.
  const RequestLine route = s.route_delivery({.relevance = 0.8,
                                              .minimum = 0.74,
                                              .policy_allows = false,
                                              .fresh = false,
                                              .muted = true,
                                              .cooling_down = true,
                                              .within_budget = false,
                                              .agent_can_act = false,
                                              .requires_human = true,
                                              .interruption_safe = false});
  const auto route_object = object(route.text);
  check("route_delivery sends the caller's policy, freshness, budget and safety",
        is_bool(route_object, "policy_allows", false) && is_bool(route_object, "fresh", false) &&
            is_bool(route_object, "within_budget", false) && is_bool(route_object, "interruption_safe", false) &&
            is_bool(route_object, "policy_available", true));
  // 0.8 and 0.74 must become the integers 800 and 740.
  check("route_delivery still scales relevance into thousandths",
        is_int(route_object, "relevance_millis", 800) && is_int(route_object, "minimum_relevance_millis", 740));

  check("an unapplied policy is not silence", s.classify(object(R"({"unavailable":true})"), none, c).kind == Case::unavailable);
  check("unavailable outranks anything else in the same reply",
        s.classify(object(R"({"unavailable":true,"node_id":7,"label":"l","state_class":"blocker"})"), none, c).kind ==
            Case::unavailable);
  // An empty object returns the default silent case, not unavailable or unclassified, so the
  // search path still gets its turn.
  check("an empty reply still leaves the search path its turn", s.classify(object("{}"), none, c).kind == Case::silent);

  // The card gains the "Reopened: " prefix, a single source and full confidence, and takes over
  // the package id.
  const Candidate expected{.id = 7,
                           .label = QStringLiteral("Reopened: Ship the socket fix"),
                           .kind = QStringLiteral("open_question"),
                           .sources = 1,
                           .confidence = 1.0,
                           .context = code,
                           .package_id = QStringLiteral("pkg-1")};
  const SemanticReply card = s.classify(object(kSample), none, code);
  check("the card's kind is the daemon's state class, and carries its package",
        card.kind == Case::card && card.card == expected);
  // The muted case keeps the package on the outer result and names the kind that was muted.
  const SemanticReply muted = s.classify(object(kSample), open_question, c);
  check("a muted kind is not shown, and its package can be told so",
        muted.kind == Case::muted && muted.package_id == QStringLiteral("pkg-1") &&
            muted.muted_kind == QStringLiteral("open_question"));
  // Muting is exact set membership, so a task mute leaves an open question shown as a card.
  const SemanticReply other = s.classify(object(kSample), task, code);
  check("muting \"task\" no longer swallows an open question", other.kind == Case::card && other.card == expected);
  const SemanticReply unclassified = s.classify(object(kSampleWithoutClass), none, c);
  check("a card with no class is held rather than guessed at",
        unclassified.kind == Case::unclassified && unclassified.package_id == QStringLiteral("pkg-1"));

  // Only two of the three fields matter for this path, so relevance display is not checked.
  const AccountingRule semantic = s.accounting(Accounting::semantic_card);
  check("a semantic card counts against the cap but not against adoption",
        semantic.counts_against_cap && !semantic.records_shown);

  // Arguments are node 12, relevance 860 thousandths, route "hold" and reason
  // "held_low_relevance"; each must come back under its own key.
  const RequestLine delivery = s.human_delivery(12, 860, "hold", "held_low_relevance");
  const auto delivery_object = object(delivery.text);
  check("a search-path silence is recorded too, in the daemon's own words",
        is_text(delivery_object, "op", "record_human_delivery") && is_int(delivery_object, "node_id", 12) &&
            is_int(delivery_object, "relevance_millis", 860) && is_text(delivery_object, "route", "hold") &&
            is_text(delivery_object, "reason", "held_low_relevance"));
  const RequestLine outcome = s.human_outcome("pkg-1", "auto_closed");
  const auto outcome_object = object(outcome.text);
  check("an outcome names the package it belongs to",
        is_text(outcome_object, "op", "record_human_outcome") && is_text(outcome_object, "package_id", "pkg-1") &&
            is_text(outcome_object, "outcome", "auto_closed"));
  // Each of the three request lines must parse as exactly one JSON object.
  check("every new request is one encodable JSON object",
        one_json_object(route) && one_json_object(delivery) && one_json_object(outcome));

  if (failures == 0)
    std::fputs("all interjection checks passed\n", out);
  else
    std::fprintf(out, "%d interjection check(s) failed\n", failures);
  // Flushes so the whole report is written before the caller acts on the returned status.
  std::fflush(out);
  // Gives 1 if any check failed and 0 otherwise, so the result can be used as an exit status.
  return failures > 0 ? 1 : 0;
}

}  // namespace vesk_app::interjection
