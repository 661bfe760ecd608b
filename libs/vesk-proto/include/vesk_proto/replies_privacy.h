#pragma once
// Replies of the privacy controls: the user's exclusion lists, the previews and results of
// forgetting, and the deletion of expired screenshot pixels. Every member is required.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_types/forget_counts.h"

namespace vesk_server::proto {

// One application exclusion; `unblock_app` takes `id` as its `rule_id`.
struct AppBlockRule {
  static constexpr std::string_view record_name = "AppBlockRule";
  std::int64_t id = 0;
  std::string bundle_id;
  static constexpr auto members();
  bool operator==(const AppBlockRule&) const = default;
};

// One website exclusion, its host normalised when it was added.
struct WebsiteBlockRule {
  static constexpr std::string_view record_name = "WebsiteBlockRule";
  std::int64_t id = 0;
  std::string host;
  static constexpr auto members();
  bool operator==(const WebsiteBlockRule&) const = default;
};

// One window-title exclusion, its phrase trimmed and lower-cased when it was added.
struct WindowTitleBlockRule {
  static constexpr std::string_view record_name = "WindowTitleBlockRule";
  std::int64_t id = 0;
  std::string phrase;
  static constexpr auto members();
  bool operator==(const WindowTitleBlockRule&) const = default;
};

namespace response_kinds {

// What forgetting one entity (and everything merged into it) would remove; changes nothing. The
// counts are the store's record as it is.
struct ForgetEntityPreview : vesk_types::forget::ForgetEntityCounts {
  static constexpr std::string_view wire = "forget_entity_preview", variant = "ForgetEntityPreview";
  std::int64_t node_id = 0;
  static constexpr auto members();
  bool operator==(const ForgetEntityPreview&) const = default;
};

// What forgetting an application's frames would remove; changes nothing.
struct AppForgetPreview : vesk_types::forget::ForgetRuleCounts {
  static constexpr std::string_view wire = "app_forget_preview", variant = "AppForgetPreview";
  std::string bundle_id;  // as the request sent it, blanks kept
  static constexpr auto members();
  bool operator==(const AppForgetPreview&) const = default;
};

// What forgetting an application's frames removed.
struct AppForgot : vesk_types::forget::ForgetRuleCounts {
  static constexpr std::string_view wire = "app_forgot", variant = "AppForgot";
  std::string bundle_id;  // as the request sent it, blanks kept
  static constexpr auto members();
  bool operator==(const AppForgot&) const = default;
};

// A rule's forget: previewed (`applied` false) or carried out (`applied` true).
struct RuleForget : vesk_types::forget::ForgetRuleCounts {
  static constexpr std::string_view wire = "rule_forget", variant = "RuleForget";
  std::string rule_kind;  // "bundle_id", "url_host" or "window_title_substr"
  std::string value;      // trimmed
  bool applied = false;
  static constexpr auto members();
  bool operator==(const RuleForget&) const = default;
};

// The images of frames past retention, deleted; the frames and their text stay.
struct ExpiredPixelsDeleted {
  static constexpr std::string_view wire = "expired_pixels_deleted", variant = "ExpiredPixelsDeleted";
  std::uint64_t frames = 0;
  std::int64_t bytes_freed = 0;
  static constexpr auto members();
  bool operator==(const ExpiredPixelsDeleted&) const = default;
};

// The user's own enabled application exclusions, ordered by bundle identifier (NOCASE).
struct AppBlocks {
  static constexpr std::string_view wire = "app_blocks", variant = "AppBlocks";
  std::vector<AppBlockRule> rules;
  static constexpr auto members();
  bool operator==(const AppBlocks&) const = default;
};

// The user's own enabled website exclusions, ordered by host (NOCASE).
struct WebsiteBlocks {
  static constexpr std::string_view wire = "website_blocks", variant = "WebsiteBlocks";
  std::vector<WebsiteBlockRule> rules;
  static constexpr auto members();
  bool operator==(const WebsiteBlocks&) const = default;
};

// The user's own enabled window-title exclusions, ordered by phrase (NOCASE).
struct WindowTitleBlocks {
  static constexpr std::string_view wire = "window_title_blocks", variant = "WindowTitleBlocks";
  std::vector<WindowTitleBlockRule> rules;
  static constexpr auto members();
  bool operator==(const WindowTitleBlocks&) const = default;
};

}  // namespace response_kinds
}  // namespace vesk_server::proto
