// Reading an interjection_signals reply into a snapshot.
#include "vesk_app/interjection/signals_snapshot.h"

#include "vesk_app/reply_lists.h"

namespace vesk_app::interjection {
namespace {

// The first and last element of each non-empty list in a list member; other elements are skipped.
template <class Visit>
void for_each_pair(const Reply& reply, std::string_view name, Visit visit) {
  const JsonArray* rows = any_list(reply, name);
  if (rows == nullptr) return;
  for (const JsonValue& entry : *rows)
    if (const auto* row = std::get_if<JsonArray>(&entry.v); row != nullptr && !row->empty()) visit(row->front(), row->back());
}

}  // namespace

std::optional<Signals> signals_from(const std::optional<Reply>& reply) {
  if (!reply || reply->empty()) return std::nullopt;
  const auto held = object_list(*reply, "held_back");
  if (!held) return std::nullopt;
  Signals s;
  for_each_pair(*reply, "counts", [&](const JsonValue& first, const JsonValue& last) {
    const auto outcome = text_value(first);
    const auto count = int_value(last);
    if (!outcome || !count) return;
    if (*outcome == "shown") s.shown_total = *count;
    else if (*outcome == "opened") s.opened_total = *count;
    else if (*outcome == "held_back") s.held_back_total = *count;
  });
  s.shown_today = int_member(*reply, "shown_today").value_or(0);
  for_each_pair(*reply, "stances", [&](const JsonValue& first, const JsonValue& last) {
    const auto kind = text_value(first);
    const auto stance = text_value(last);
    if (kind && stance) (*stance == "muted" ? s.muted : s.encouraged).insert(QString::fromStdString(*kind));
  });
  for (const Reply* item : *held) {
    const auto id = int_member(*item, "node_id");
    const auto kind = string_member(*item, "item_kind");
    const auto label = string_member(*item, "label");
    if (!id || !kind || !label || label->empty()) continue;
    s.held_back.push_back({.id = *id,
                           .label = QString::fromStdString(*label),
                           .kind = QString::fromStdString(*kind),
                           .sources = int_member(*item, "sources").value_or(0),
                           .confidence = number_member(*item, "confidence").value_or(0),
                           .context = {},
                           .package_id = std::nullopt});
  }
  return s;
}

}  // namespace vesk_app::interjection
