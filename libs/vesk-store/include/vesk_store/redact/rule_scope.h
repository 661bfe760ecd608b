#pragma once
// The target of a Forget by rule: frames of one application, one URL host, or with one phrase in
// their window title.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_store::redact {

struct RuleScope {
  enum class Kind : std::uint8_t { bundle_id, url_host, window_title_substr };

  Kind kind = Kind::bundle_id;
  // Kept as given; it is normalised when the rule's frames are looked up.
  std::string value;

  // "bundle_id", "url_host" or "window_title_substr" (exact, case-sensitive); any other kind
  // gives none.
  static std::optional<RuleScope> parse(std::string_view kind, std::string_view value);

  friend bool operator==(const RuleScope&, const RuleScope&) = default;
};

}  // namespace vesk_store::redact
