// The texts of an entity's corrections.
#include <QStringList>
#include <algorithm>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/entity_corrections.h"

namespace vesk_app::ask {

// Builds text such as "1 memory now read “X”" or "at least 40 memories and <relations> now read
// “X”". "at least" appears only when sources_truncated is set and the count is not 1, and
// relations are left out below 1.
QString rename_note(const Reply& renamed, const QString& label) {
  const std::int64_t sources = int_member(renamed, "sources").value_or(0);
  const bool truncated = bool_member(renamed, "sources_truncated").value_or(false);
  const std::int64_t relations = int_member(renamed, "relations").value_or(0);
  QStringList parts;
  if (sources == 1) parts << QStringLiteral("1 memory");
  else parts << (truncated ? QStringLiteral("at least ") : QString()) + QString::number(sources) + QStringLiteral(" memories");
  if (relations >= 1) parts << plural(relations, QStringLiteral("relation"));
  return parts.join(QStringLiteral(" and ")) + QStringLiteral(" now read \u201C") + label +
         QStringLiteral("\u201D. The old spelling still finds it.");
}

// Any count missing from the reply reads as 0; the fields are filled in the struct's declared
// order.
ForgetPreview ForgetPreview::of(const Reply& reply) {
  const auto count = [&](std::string_view name) { return int_member(reply, name).value_or(0); };
  return {count("frames"),  count("messages"),   count("sightings"),          count("nodes_deleted"),
          count("nodes_kept"), count("text_lines"), count("kept_sightings_lost"), count("bytes_freed")};
}

// Frame and conversation lines appear only when their count is at least 1; records, deleted
// entities and space freed are always listed. Bytes are shown in decimal megabytes to one place,
// so 2,500,000 gives "2.5 MB freed".
QString forget_confirmation(const ForgetPreview& p) {
  QString text;
  if (p.frames >= 1)
    text += plural(p.frames, QStringLiteral("frame")) + QStringLiteral(" of pixels\n") + QString::number(p.text_lines) +
            QStringLiteral(" line(s) of text and their index\n");
  if (p.messages >= 1)
    text += plural(p.messages, QStringLiteral("line")) +
            QStringLiteral(" of your agent conversations, and they stay forgotten when the history is read again\n");
  text += QString::number(p.sightings) + QStringLiteral(" source record(s)\n") + QString::number(p.nodes_deleted) +
          QStringLiteral(" entit(ies) that nothing else saw\n") +
          QString::asprintf("%.1f MB freed", static_cast<double>(p.bytes_freed) / 1'000'000.0);
  // Kept entities, and the records they lose, are mentioned only when at least one entity stays.
  if (p.nodes_kept >= 1) {
    text += QStringLiteral("\n\n") + QString::number(p.nodes_kept) + QStringLiteral(" entit(ies) stay \u2014 something else saw them too.");
    if (p.kept_sightings_lost >= 1)
      text += QStringLiteral("\nThey lose ") + QString::number(p.kept_sightings_lost) + QStringLiteral(" source record(s) between them.");
  }
  return text + QStringLiteral("\n\nThis cannot be undone.");
}

QString ForgetOutcome::informative(const QString& label) const {
  const QString n = QString::number(expected);
  switch (kind) {
    case Kind::no_answer:
      return QStringLiteral("The delete may or may not have run, and this could not find out. Re-open ") + label +
             QStringLiteral(" to see what is left before trying anything else.");
    case Kind::forgotten:
      return QStringLiteral("Vesk took longer than the socket waits, so it could not confirm at the time \u2014 but ") + label +
             QStringLiteral(" and its ") + n + QStringLiteral(" frame(s) are gone. Checked just now.");
    case Kind::nothing_deleted:
      return QStringLiteral("Vesk did not get to the request and nothing changed \u2014 ") + label + QStringLiteral(" still has all ") +
             n + QStringLiteral(" frame(s).");
    case Kind::partly_done:
      return QString::number(gone) + QStringLiteral(" of ") + n + QStringLiteral(" frame(s) are already gone and ") +
             QString::number(expected - gone) +
             QStringLiteral(" remain. Deleting is one transaction per frame, so this is a real half-way state rather than a "
                            "failed attempt. Re-open this entity in a moment to see where it got to.");
  }
  // Reached only for a kind outside the listed cases, and yields empty text.
  return {};
}

ForgetOutcome forget_outcome(std::int64_t expected, std::optional<std::int64_t> remaining,
                             std::optional<std::int64_t> known_gone, std::size_t known) {
  using K = ForgetOutcome::Kind;
  const auto make = [&](K kind, const char* message, std::int64_t gone = 0) {
    return ForgetOutcome{kind, QString::fromUtf8(message), expected, gone};
  };
  if (!remaining) return make(K::no_answer, "Vesk did not answer.");
  if (*remaining == 0) return make(K::forgotten, "Forgotten.");
  const std::int64_t by_count = expected - *remaining;
  // gone is the larger of the drop in count and the probed losses, capped at expected. For
  // example, expected 10, remaining 7 and known_gone 5 give by_count 3 and gone 5, which is partly
  // done. Remaining 12 with no probe gives -2, so gone ≤ 0.
  const std::int64_t gone = std::min(expected, std::max(by_count, known_gone.value_or(0)));
  if (gone <= 0) {
    // A count as high as before may hide new captures; only the set's own frames can tell.
    if (known == 0 || !known_gone) return make(K::no_answer, "Vesk did not answer.");
    // Here the probes answered and found none of the set's frames gone.
    return make(K::nothing_deleted, "Nothing was deleted.");
  }
  // The probed losses can reach expected even while the remaining count is above zero, and that
  // still counts as forgotten.
  if (gone >= expected) return make(K::forgotten, "Forgotten.");
  return make(K::partly_done, "Partly done, and still going.", gone);
}

}  // namespace vesk_app::ask
