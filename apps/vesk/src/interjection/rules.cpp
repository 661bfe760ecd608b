// The pure rules of interjections: classification, candidates, gates, quiet hours and card texts.
#include "vesk_app/interjection/rules.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

#include "vesk_app/reply_lists.h"

namespace vesk_app::interjection {
namespace {

// Converts a UTF-8 std::string from a reply into a QString.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Gives nullopt whenever string_member finds no string under that name, so callers can test a text
// member and a missing one the same way.
std::optional<QString> text_of(const Reply& reply, std::string_view name) {
  auto s = string_member(reply, name);
  if (!s) return std::nullopt;
  return qs(*s);
}

// Neither contains the other, ignoring case as the user's language folds it.
bool unrelated_to_query(const QString& query, const QString& label) {
  const QLocale locale;
  const QString q = locale.toLower(query), l = locale.toLower(label);
  // Example: query "socket" and label "Ship the socket fix" gives false, because the label
  // contains the query. Such a candidate would only echo what the user already searched for, so it
  // is dropped.
  return !q.contains(l) && !l.contains(q);
}

// A kind is usable only when present, one of the three searchable kinds, and not in the muted set.
bool usable_kind(const std::optional<QString>& kind, const KindSet& muted) {
  return kind && is_searchable_kind(*kind) && !muted.contains(*kind);
}

// Counts code points rather than UTF-16 units, so a character outside the basic plane counts once
// toward search_query's three-character minimum.
qsizetype characters(const QString& s) { return static_cast<qsizetype>(s.toUcs4().size()); }

}  // namespace

// Maps each delivery path to how it is tallied. Plain search hits are free. Search cards use the
// cap and record a showing. Semantic cards use the cap but neither record a showing nor display
// relevance.
AccountingRule accounting_rule(Accounting accounting) {
  switch (accounting) {
    case Accounting::none: return {.counts_against_cap = false, .records_shown = false, .shows_relevance = true};
    case Accounting::search_card: return {.counts_against_cap = true, .records_shown = true, .shows_relevance = true};
    case Accounting::semantic_card: return {.counts_against_cap = true, .records_shown = false, .shows_relevance = false};
  }
  // Reached only for a value outside the enum; it returns a rule with every field
  // value-initialised.
  return {};
}

// The checks run in a fixed order. A missing or empty reply returns the default case. The
// unavailable flag wins over every other member. A reply without both node_id and label also
// returns the default case. Only then is state_class examined.
SemanticReply classify_semantic_reply(const std::optional<Reply>& reply, const KindSet& muted, const QString& context) {
  using Case = SemanticReply::Case;
  SemanticReply out;
  if (!reply || reply->empty()) return out;
  if (bool_member(*reply, "unavailable") == true) {
    out.kind = Case::unavailable;
    return out;
  }
  const auto id = int_member(*reply, "node_id");
  const auto label = text_of(*reply, "label");
  if (!id || !label) return out;
  // The package is kept on the outer result for the unclassified and muted cases, so the caller
  // can still report on it.
  out.package_id = text_of(*reply, "package_id");
  const auto state_class = text_of(*reply, "state_class");
  // An empty class string counts the same as an absent one: the card is held rather than given a
  // guessed kind.
  if (!state_class || state_class->isEmpty()) {
    out.kind = Case::unclassified;
  } else if (muted.contains(*state_class)) {
    out.kind = Case::muted;
    out.muted_kind = *state_class;
  } else {
    out.kind = Case::card;
    out.card = {.id = *id,
                .label = QStringLiteral("Reopened: ") + *label,
                .kind = *state_class,
                .sources = 1,
                .confidence = 1.0,
                .context = context,
                .package_id = out.package_id};
    // Once the package has moved into the card, the outer copy is cleared, so in the card case
    // only the card carries it.
    out.package_id.reset();
  }
  return out;
}

// Only open_question gets a readable phrase; every other kind is shown as its raw name.
QString kind_phrase(const QString& kind) {
  return kind == QLatin1String("open_question") ? QStringLiteral("unresolved question") : kind;
}

// An empty set reads "none"; otherwise the kinds are joined with commas in the set's order.
QString kind_list(const KindSet& kinds) {
  if (kinds.empty()) return QStringLiteral("none");
  QStringList out;
  for (const QString& kind : kinds) out << kind_phrase(kind);  // a std::set is already in text order
  return out.join(QStringLiteral(", "));
}

// Separators are tried in order: em dash, en dash, then hyphen. The first leading section of at
// least three characters wins. Example: "Ab — Roadmap" gives "Ab" at the em dash, which is too
// short. The en dash is absent, so section returns the whole title, which is then used.
QString search_query(const QString& title) {
  static const std::array<QString, 3> separators = {QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "),
                                                    QStringLiteral(" - ")};
  for (const QString& separator : separators) {
    const QString first = title.section(separator, 0, 0).trimmed();
    if (characters(first) >= 3) return first;
  }
  return title.trimmed();
}

// Matches by case-insensitive substring, so any bundle id containing one of the fragments counts.
bool is_meeting_app(const QString& bundle_id) {
  static const std::array<const char*, 8> fragments = {"us.zoom",  "zoom.us",    "com.microsoft.teams",
                                                       "webex",    "cisco-systems.spark", "keynote",
                                                       "powerpoint", "com.apple.facetime"};
  const QString id = bundle_id.toLower();
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](const char* f) { return id.contains(QLatin1String(f)); });
}

// These three kinds are the only ones the search and related paths may turn into candidates.
bool is_searchable_kind(const QString& kind) {
  return kind == QLatin1String("open_question") || kind == QLatin1String("task") || kind == QLatin1String("decision");
}

// A node needs a usable kind, an id, a label, a score, more than one source, and a label unrelated
// to the query.
std::optional<Candidate> search_candidate(const Reply& node, const QString& query, const KindSet& muted,
                                          const QString& context) {
  const auto kind = text_of(node, "node_type");
  if (!usable_kind(kind, muted)) return std::nullopt;
  const auto id = int_member(node, "node_id");
  const auto label = text_of(node, "label");
  const auto score = number_member(node, "score");
  const auto sources = int_member(node, "sources");
  if (!id || !label || !score || !sources || *sources <= 1) return std::nullopt;
  if (!unrelated_to_query(query, *label)) return std::nullopt;
  const double s = *score;
  // Score maps to s/(s+2), plus a sources bonus capped at 0.1, with a total cap of 0.99. Example:
  // score 2 and 3 sources gives 0.5 + log2(4)/60 ≈ 0.533. The bonus reaches its cap from 63
  // sources.
  const double confidence =
      std::min(s / (s + 2) + std::min(std::log2(static_cast<double>(*sources) + 1) / 60, 0.1), 0.99);
  return Candidate{.id = *id, .label = *label, .kind = *kind, .sources = *sources, .confidence = confidence,
                   .context = context, .package_id = std::nullopt};
}

std::optional<Candidate> related_candidate(const Reply& edge, const QString& query, const KindSet& muted,
                                           const QString& context) {
  const auto kind = text_of(edge, "other_kind");
  if (!usable_kind(kind, muted)) return std::nullopt;
  const auto id = int_member(edge, "other_id");
  const auto label = text_of(edge, "other_label");
  // A missing source count reads as 0, so the edge is rejected. A single source is enough here,
  // unlike the search path.
  const std::int64_t sources = int_member(edge, "other_sources").value_or(0);
  if (!id || !label || sources < 1) return std::nullopt;
  if (!unrelated_to_query(query, *label)) return std::nullopt;
  const double sightings = static_cast<double>(int_member(edge, "sightings").value_or(0));
  // Sightings start at 0.64 and cap at 0.78 from five sightings on. Sources add up to 0.1, capped
  // from seven sources. Example: 3 sightings and 1 source gives 0.75 + 0.035 = 0.785.
  const double seen = std::min(0.64 + 0.055 * std::log2(sightings + 1), 0.78);
  const double backed = std::min(0.035 * std::log2(static_cast<double>(sources) + 1), 0.1);
  return Candidate{.id = *id, .label = *label, .kind = *kind, .sources = sources,
                   .confidence = std::min(seen + backed, 0.96), .context = context, .package_id = std::nullopt};
}

// Keeps first-seen order and one entry per id. A later candidate replaces an earlier one only when
// its confidence is strictly higher. A candidate that is first for its id and has confidence of
// zero or less is skipped, so a later positive one for that id can still be added.
std::vector<Candidate> best_per_id(const std::vector<Candidate>& candidates) {
  std::vector<Candidate> kept;
  for (const Candidate& c : candidates) {
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Candidate& k) { return k.id == c.id; });
    if (it == kept.end()) {
      if (c.confidence > 0) kept.push_back(c);
    } else if (c.confidence > it->confidence) {
      *it = c;
    }
  }
  return kept;
}

// Returns nullopt on an empty list. On ties, the earliest candidate stays.
std::optional<Candidate> best_candidate(const std::vector<Candidate>& candidates) {
  std::optional<Candidate> best;
  for (const Candidate& c : candidates)
    if (!best || c.confidence > best->confidence) best = c;
  return best;
}

double base_gate(std::int64_t shown_total, std::int64_t opened_total) {
  // With five or more showings and under a quarter opened, the gate rises. Example: 8 shown and 1
  // opened gives 0.125, so the gate is 0.82. Below five showings, the gate stays at 0.74 whatever
  // the ratio.
  if (shown_total >= 5 && static_cast<double>(opened_total) / static_cast<double>(shown_total) < 0.25) return 0.82;
  return 0.74;
}

double gate_for(std::int64_t shown_total, std::int64_t opened_total, bool encouraged) {
  const double base = base_gate(shown_total, opened_total);
  // An encouraged kind lowers the gate by 0.08 with a floor of 0.66: 0.74 becomes 0.66 and 0.82
  // becomes 0.74.
  return encouraged ? std::max(base - 0.08, 0.66) : base;
}

// Rounds to the nearest whole percent, so 0.8 gives 80.
long percent(double fraction) { return std::lround(fraction * 100); }

// A window with start below end is same-day and half-open. A window with start above end wraps
// midnight, so 22 to 8 covers 22, 23 and 0 through 7. Equal bounds mean never quiet.
bool hour_is_quiet(int hour, int start, int end) {
  if (start < end) return start <= hour && hour < end;
  if (start > end) return hour >= start || hour < end;
  return false;
}

// Example: 22 and 8 give "22:00–08:00".
QString quiet_span(int start, int end) {
  return QString::asprintf("%02d:00\u2013%02d:00", start, end);
}

QString card_kind(const QString& kind) {
  if (kind == QLatin1String("open_question")) return QStringLiteral("Open question");
  // A commitment shares the Task heading; any kind not listed falls back to "Memory".
  if (kind == QLatin1String("task") || kind == QLatin1String("commitment")) return QStringLiteral("Task");
  if (kind == QLatin1String("decision")) return QStringLiteral("Decision");
  if (kind == QLatin1String("blocker")) return QStringLiteral("Blocker");
  if (kind == QLatin1String("outcome")) return QStringLiteral("Outcome");
  return QStringLiteral("Memory");
}

// Example: today 1, cap 4, relevance 0.8, 10 shown and 3 opened give "1 of 4 today · 80% relevance
// · 30% opened". Without a relevance, only the first part appears.
QString card_metrics(std::optional<double> relevance, std::int64_t today, std::int64_t cap, std::int64_t shown,
                     std::int64_t opened) {
  QStringList parts{QString::number(today) + QStringLiteral(" of ") + QString::number(cap) + QStringLiteral(" today")};
  if (relevance) {
    parts << QString::number(percent(*relevance)) + QStringLiteral("% relevance");
    parts << (shown < 1 ? QStringLiteral("No open history yet")
                        : QString::number(std::lround(static_cast<double>(opened) * 100 / static_cast<double>(shown))) +
                              QStringLiteral("% opened"));
  }
  return parts.join(QStringLiteral(" \u00B7 "));
}

QString sources_phrase(std::int64_t sources) {
  // Singular only for exactly one, so 0 reads "0 sources".
  return QString::number(sources) + (sources == 1 ? QStringLiteral(" source") : QStringLiteral(" sources"));
}

QString evidence_line(std::int64_t sources, const QString& kind) {
  // Example: 3 and open_question give "3 sources behind this unresolved question."
  return sources_phrase(sources) + QStringLiteral(" behind this ") + kind_phrase(kind) + QStringLiteral(".");
}

QString card_key(const Candidate& candidate) {
  // Example: id 7 and kind task give "7:task", so the same node under two kinds yields two keys.
  return QString::number(candidate.id) + QLatin1Char(':') + candidate.kind;
}

}  // namespace vesk_app::interjection
