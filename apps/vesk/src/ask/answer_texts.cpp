// The texts of answers.
#include "vesk_app/ask/answer_texts.h"

#include <array>
#include <utility>

#include "vesk_app/ask/ask_style.h"

namespace vesk_app::ask {
namespace {

// Maps failure codes to titles for failure_title's linear scan. Several codes share one title,
// e.g. credential_missing and service_not_ready.
constexpr std::array<std::pair<const char*, const char*>, 11> kTitles = {{
    {"quota_exceeded", "Answer limit reached"},
    {"credential_missing", "Vesk Answers is not available yet"},
    {"service_not_ready", "Vesk Answers is not available yet"},
    {"credential_invalid", "Vesk answer access needs attention"},
    {"upstream_timeout", "The model took too long"},
    {"upstream_busy", "The model is busy"},
    {"request_too_large", "That question needs too much context"},
    {"answer_disabled", "Answers are turned off"},
    {"setup_required", "Finish setup first"},
    {"service_unreachable", "Could not reach the answer service"},
    {"daemon_unreachable", "Could not reach the answer service"},
}};

}  // namespace

// Reads the claim's frame_ids array and keeps only the elements int_value turns into integers of
// at least 1, in order and with duplicates. An absent or non-array member gives an empty list;
// e.g. [3, 0, -2, 7] gives [3, 7].
std::vector<std::int64_t> claim_frames(const Reply& claim) {
  std::vector<std::int64_t> out;
  if (const JsonValue* v = member(claim, "frame_ids"))
    if (auto* list = std::get_if<vesk_server::proto::json::Array>(&v->v))
      for (const JsonValue& e : *list)
        if (auto id = int_value(e); id && *id >= 1) out.push_back(*id);
  return out;
}

// Codes not in the table, including an empty code, fall back to a generic title.
QString failure_title(const QString& code) {
  for (const auto& [c, title] : kTitles)
    if (code == QLatin1String(c)) return QString::fromUtf8(title);
  return QStringLiteral("Could not answer");
}

// These three codes count as access problems: render_ask_failure replaces the service's message
// with a fixed explanation and always offers Retry for them.
bool service_access_code(const QString& code) {
  return code == QLatin1String("credential_missing") || code == QLatin1String("credential_invalid") ||
         code == QLatin1String("service_not_ready");
}

// Gives nothing when observed_at_ms is missing or not positive. The age a is in seconds: under 60
// "just now", under an hour whole minutes, under a day whole hours, under two days "yesterday",
// else a month-and-day date. E.g. 7,500,000 ms ago gives a = 7500, which is 2 hr ago. A timestamp
// later than now gives a negative age and so "just now".
std::optional<QString> evidence_when(const Reply& evidence, std::int64_t now_ms) {
  const auto at = number_member(evidence, "observed_at_ms");
  if (!at || *at <= 0) return std::nullopt;
  const double a = (static_cast<double>(now_ms) - *at) / 1000.0;
  if (a < 60) return QStringLiteral("just now");
  if (a < 3600) return QString::number(std::max<std::int64_t>(1, static_cast<std::int64_t>(a / 60))) + QStringLiteral(" min ago");
  if (a < 86400) return QString::number(std::max<std::int64_t>(1, static_cast<std::int64_t>(a / 3600))) + QStringLiteral(" hr ago");
  if (a < 172800) return QStringLiteral("yesterday");
  return Style::expires(static_cast<std::int64_t>(*at));
}

// Builds the clipboard text. Claims with missing or empty text are dropped before numbering, the
// same way render_answer assigns correction tags, so position k here is tag k+1. With any
// correction, the model's answer is replaced by the list of uncorrected claims, and corrected
// claims also drop out of the evidence section.
QString agent_copy_text(const QString& question, const Reply& reply, const std::set<int>& corrected) {
  std::vector<const Reply*> claims;
  for (const Reply* c : objects_of(reply, "claims"))
    if (auto text = string_member(*c, "text"); text && !text->empty()) claims.push_back(c);
  const auto text_of = [](const Reply* c) { return QString::fromStdString(*string_member(*c, "text")); };
  // Tags are 1-based: claim index 0 is tag 1.
  const auto kept = [&](std::size_t k) { return !corrected.contains(static_cast<int>(k) + 1); };

  QString out = QStringLiteral("Question\n") + question + QStringLiteral("\n\nAnswer\n");
  if (corrected.empty()) {
    out += QString::fromStdString(string_member(reply, "answer").value_or(""));
  } else {
    out += QString::number(corrected.size()) +
           QStringLiteral(" corrected claim(s) omitted. Ask Vesk again for an updated answer.\n");
    QStringList left;
    for (std::size_t k = 0; k < claims.size(); ++k)
      if (kept(k)) left << QStringLiteral("- ") + text_of(claims[k]);
    out += left.join(QLatin1Char('\n'));
  }
  if (!claims.empty()) {
    out += QStringLiteral("\n\nEvidence by claim");
    for (std::size_t k = 0; k < claims.size(); ++k) {
      if (!kept(k)) continue;
      // The per-claim source count is the number of valid frame ids, so 1 gives "1 source" and 2
      // gives "2 sources".
      const auto n = static_cast<std::int64_t>(claim_frames(*claims[k]).size());
      out += QStringLiteral("\n- ") + text_of(claims[k]) + QStringLiteral(" \u2014 ") + QString::number(n) +
             QStringLiteral(" source") + (n == 1 ? QString() : QStringLiteral("s"));
    }
  }
  const auto sources = objects_of(reply, "sources");
  if (!sources.empty()) {
    out += QStringLiteral("\n\nWhat this answer rests on");
    for (const Reply* s : sources) {
      const auto label = string_member(*s, "label");
      // Sources without a label are skipped. A missing node_type is shown as memory.
      if (!label || label->empty()) continue;
      out += QStringLiteral("\n- ") + QString::fromStdString(*label) + QStringLiteral(" (") +
             QString::fromStdString(string_member(*s, "node_type").value_or("memory")) + QLatin1Char(')');
    }
  }
  return out;
}

}  // namespace vesk_app::ask
