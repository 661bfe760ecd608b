#pragma once
// The pure rules of interjections: what a candidate is, how a reply becomes one, how relevant it
// is, which gate it must clear, how a card counts and what it says. Nothing here sends, shows or
// stores anything, so the self-checks and the tests call these directly.

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "vesk_app/reply.h"

namespace vesk_app::interjection {

// One item the engine could bring up.
struct Candidate {
  std::int64_t id = 0;
  QString label;
  QString kind;
  std::int64_t sources = 0;
  double confidence = 0;
  QString context;
  std::optional<QString> package_id;  // the daemon's context package of the delivery
  bool operator==(const Candidate&) const = default;
};

using KindSet = std::set<QString>;

// How a card counts.
enum class Accounting : unsigned char { none, search_card, semantic_card };
struct AccountingRule {
  bool counts_against_cap = false;  // adds to the shown-today count and enters the cooldown
  bool records_shown = false;       // records the interjection outcomes "shown" and "opened"
  bool shows_relevance = false;     // the metrics line carries relevance and open rate
};
AccountingRule accounting_rule(Accounting accounting);

// The reading of a next_semantic_interjection reply.
struct SemanticReply {
  enum class Case : unsigned char { muted, unclassified, card, unavailable, silent };
  Case kind = Case::silent;
  std::optional<QString> package_id;  // muted, unclassified (card: inside the candidate)
  QString muted_kind;                 // muted
  Candidate card;                     // card
  bool operator==(const SemanticReply&) const = default;
};
SemanticReply classify_semantic_reply(const std::optional<Reply>& reply, const KindSet& muted, const QString& context);

// "unresolved question" for "open_question", every other kind as it is.
QString kind_phrase(const QString& kind);
// The kinds of a set sorted, in their phrases, joined with ", "; "none" for an empty set.
QString kind_list(const KindSet& kinds);

// The search query of a window title: the first piece before " — ", " – " or " - " (tried in that
// order) of at least 3 characters, else the whole title; trimmed.
QString search_query(const QString& title);
// Meeting and presentation applications, by a fragment of their lower-cased identifier.
bool is_meeting_app(const QString& bundle_id);
// One of "open_question", "task", "decision".
bool is_searchable_kind(const QString& kind);

// A search node as a candidate, or none when it does not qualify.
std::optional<Candidate> search_candidate(const Reply& node, const QString& query, const KindSet& muted,
                                          const QString& context);
// A related edge as a candidate, or none when it does not qualify.
std::optional<Candidate> related_candidate(const Reply& edge, const QString& query, const KindSet& muted,
                                           const QString& context);
// One candidate per id, the first of the highest confidence kept.
std::vector<Candidate> best_per_id(const std::vector<Candidate>& candidates);
// The highest confidence, the earliest on a tie; none for an empty list.
std::optional<Candidate> best_candidate(const std::vector<Candidate>& candidates);

// 0.82 when at least 5 were shown and fewer than a quarter opened, else 0.74.
double base_gate(std::int64_t shown_total, std::int64_t opened_total);
// The base gate lowered by 0.08 (not below 0.66) for an encouraged kind.
double gate_for(std::int64_t shown_total, std::int64_t opened_total, bool encouraged);
// Percent as a whole number, rounded half away from zero.
long percent(double fraction);

// Quiet hours from `start` up to, not including, `end`, across midnight when start > end; never
// quiet when they are equal.
bool hour_is_quiet(int hour, int start, int end);
// "22:00–08:00".
QString quiet_span(int start, int end);

// The card's heading word for a kind.
QString card_kind(const QString& kind);
QString card_metrics(std::optional<double> relevance, std::int64_t today, std::int64_t cap, std::int64_t shown,
                     std::int64_t opened);
// "4 sources behind this unresolved question."
QString evidence_line(std::int64_t sources, const QString& kind);
// "1 source" / "3 sources".
QString sources_phrase(std::int64_t sources);

// The card key of the seven-day cooldown: "42:task".
QString card_key(const Candidate& candidate);

}  // namespace vesk_app::interjection
