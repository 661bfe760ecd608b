// Placing a model's label: existing nodes first, then the refusals, then a new node.

#include "vesk_daemon/relations/placement.h"

#include <array>

#include "vesk_base/unicode.h"
#include "vesk_extract/parse.h"
#include "vesk_store/open_items/existing_node.h"
#include "vesk_store/store.h"

namespace vesk_daemon {
namespace {

namespace unicode = vesk_base::unicode;

constexpr std::array<std::string_view, 9> kKeptTypes = {"org",     "task",    "event",    "person",       "project",
                                                        "blocker", "outcome", "decision", "open_question"};

// The start of a redaction placeholder, lower-cased as the sent text is.
constexpr std::string_view kPlaceholderStart = "[redacted:";

}  // namespace

std::string_view new_node_type(std::string_view type_hint) noexcept {
  for (const std::string_view kept : kKeptTypes)
    if (kept == type_hint) return kept;
  return "topic";
}

Placement placement(vesk_store::StoreReader& store, std::string_view label, std::string_view type_hint,
                    std::string_view sent_lower) {
  if (auto existing = store.existing_node(type_hint, label)) {
    using vesk_store::knowledge::ExistingNode;
    if (existing->is<ExistingNode::Live>()) return Placement::Existing{existing->get<ExistingNode::Live>().id};
    if (existing->is<ExistingNode::Merged>()) return Placement::Existing{existing->get<ExistingNode::Merged>().id};
    if (existing->is<ExistingNode::Retired>()) return Placement::Resolved{};
  }
  if (auto found = store.node_id_by_label_or_alias(label); found && *found) return Placement::Existing{**found};
  if (vesk_extract::parse::structural_type(label)) return Placement::ParserOwned{};
  const std::string_view trimmed = unicode::trim(label);
  const std::string lowered = unicode::to_lower(trimmed);
  // A placeholder stands for a credential that never left the machine: it names nothing that was sent.
  if (sent_lower.find(lowered) == std::string_view::npos || lowered.find(kPlaceholderStart) != std::string::npos)
    return Placement::Paraphrased{};
  if (unicode::count_scalars(trimmed) <= 2) return Placement::TooShort{};
  return Placement::New{std::string(new_node_type(type_hint))};
}

}  // namespace vesk_daemon
