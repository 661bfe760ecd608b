// Reading an interjection_signals reply into a snapshot.
#include "vesk_app/interjection/signals_snapshot.h"

#include "vesk_app/reply_lists.h"

namespace vesk_app::interjection {

std::optional<Signals> signals_from(const std::optional<Reply>& reply) {
  if (!reply || reply->empty()) return std::nullopt;
  const auto held = object_list(*reply, "held_back");
  if (!held) return std::nullopt;
  Signals s;
  if (const JsonArray* counts = any_list(*reply, "counts")) {
    for (const JsonValue& entry : *counts) {
      const auto* row = std::get_if<JsonArray>(&entry.v);
      if (row == nullptr || row->empty()) continue;
      const auto outcome = text_value(row->front());
      const auto count = int_value(row->back());
      if (!outcome || !count) continue;
      if (*outcome == "shown") s.shown_total = *count;
      else if (*outcome == "opened") s.opened_total = *count;
      else if (*outcome == "held_back") s.held_back_total = *count;
    }
  }
  s.shown_today = int_member(*reply, "shown_today").value_or(0);
  if (const JsonArray* stances = any_list(*reply, "stances")) {
    for (const JsonValue& entry : *stances) {
      const auto* row = std::get_if<JsonArray>(&entry.v);
      if (row == nullptr || row->empty()) continue;
      const auto kind = text_value(row->front());
      const auto stance = text_value(row->back());
      if (!kind || !stance) continue;
      (*stance == "muted" ? s.muted : s.encouraged).insert(QString::fromStdString(*kind));
    }
  }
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
