#pragma once
// Where a frame came from, as read back from the frames table.

#include <optional>
#include <string>

#include "vesk_types/trigger_kind.h"

namespace vesk_types {

struct Provenance {
  std::optional<std::string> app_bundle_id = std::nullopt;
  std::optional<std::string> app_name = std::nullopt;
  std::optional<std::string> window_title = std::nullopt;
  std::optional<std::string> document_url = std::nullopt;  // stored without query and fragment
  TriggerKind trigger_kind;

  friend bool operator==(const Provenance&, const Provenance&) = default;
};

}  // namespace vesk_types
