#pragma once
// What the privacy rules are asked about, and its inputs folded once for one decision.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk_store/blocklist/rule.h"

namespace vesk_store::blocklist {

// Everything is borrowed: the texts and the list must outlive the call to decide.
struct Subject {
  std::optional<std::string_view> bundle_id{};
  std::optional<std::string_view> app_name{};
  std::optional<std::string_view> window_title{};
  std::optional<std::string_view> url{};
  // Inputs that could not be read for this subject, named by the kind of rule that would test them
  // (an unidentified application is bundle_id, an unreadable title window_title_substr).
  std::span<const RuleKind> unavailable{};
  bool secure_field = false;      // a password field had keyboard focus
  bool private_browsing = false;  // a private-browsing window
};

// The subject's inputs as the rules compare them. Each is folded only when some rule of its kind
// exists, so an input no rule tests costs nothing.
struct Folded {
  std::optional<std::string> app_name{};      // lowercased
  std::optional<std::string> window_title{};  // lowercased
  std::optional<std::string> host{};          // host_of the URL
};

}  // namespace vesk_store::blocklist
