// Choosing the labels that may be sent.

#include "vesk_embed/outbound.h"

#include "vesk_answer/redact.h"
#include "vesk_base/unicode.h"

namespace vesk_embed::outbound {
namespace {

namespace unicode = vesk_base::unicode;

bool has_alphanumeric(std::string_view label) {
  for (std::size_t pos = 0; pos < label.size();) {
    const char32_t c = unicode::next(label, pos);
    if (unicode::is_alphabetic(c) || unicode::is_numeric(c)) return true;
  }
  return false;
}

}  // namespace

Outbound Outbound::from_labels(std::span<const Item> labels) {
  Outbound out;
  for (const auto& item : labels) {
    // A label read off the screen can be a credential: it is left out, never sent redacted.
    if (has_alphanumeric(item.second) && vesk_answer::redact::redact(item.second).pairs.empty())
      out.items_.push_back(item);
  }
  return out;
}

std::vector<vesk_types::NodeId> Outbound::ids() const {
  std::vector<vesk_types::NodeId> out;
  out.reserve(items_.size());
  for (const auto& item : items_) out.push_back(item.first);
  return out;
}

std::vector<std::string> Outbound::preview() const {
  std::vector<std::string> out;
  out.reserve(items_.size());
  for (const auto& item : items_) out.push_back(item.second);
  return out;
}

}  // namespace vesk_embed::outbound
