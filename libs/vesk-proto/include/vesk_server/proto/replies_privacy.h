#pragma once
// Replies of the privacy controls: the user's exclusion lists, the previews and results of
// forgetting, and the deletion of expired screenshot pixels. Every member is required.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vesk_server/proto/member.h"

namespace vesk_server::proto {

// One application exclusion; `unblock_app` takes `id` as its `rule_id`.
struct AppBlockRule {
  static constexpr std::string_view record_name = "AppBlockRule";
  std::int64_t id = 0;
  std::string bundle_id;
  static constexpr auto members() {
    return std::tuple{required("id", &AppBlockRule::id), required("bundle_id", &AppBlockRule::bundle_id)};
  }
  bool operator==(const AppBlockRule&) const = default;
};

// One website exclusion, its host normalised when it was added.
struct WebsiteBlockRule {
  static constexpr std::string_view record_name = "WebsiteBlockRule";
  std::int64_t id = 0;
  std::string host;
  static constexpr auto members() {
    return std::tuple{required("id", &WebsiteBlockRule::id), required("host", &WebsiteBlockRule::host)};
  }
  bool operator==(const WebsiteBlockRule&) const = default;
};

// One window-title exclusion, its phrase trimmed and lower-cased when it was added.
struct WindowTitleBlockRule {
  static constexpr std::string_view record_name = "WindowTitleBlockRule";
  std::int64_t id = 0;
  std::string phrase;
  static constexpr auto members() {
    return std::tuple{required("id", &WindowTitleBlockRule::id), required("phrase", &WindowTitleBlockRule::phrase)};
  }
  bool operator==(const WindowTitleBlockRule&) const = default;
};

namespace response_kinds {

// What forgetting one entity (and everything merged into it) would remove; changes nothing.
struct ForgetEntityPreview {
  static constexpr std::string_view wire = "forget_entity_preview", variant = "ForgetEntityPreview";
  std::int64_t node_id = 0;
  std::uint64_t frames = 0;
  std::uint64_t messages = 0;
  std::uint64_t text_lines = 0;
  std::uint64_t sightings = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t nodes_kept = 0;
  std::uint64_t kept_sightings_lost = 0;
  std::int64_t bytes_freed = 0;
  static constexpr auto members() {
    using F = ForgetEntityPreview;
    return std::tuple{
        required("node_id", &F::node_id),
        required("frames", &F::frames),
        required("messages", &F::messages),
        required("text_lines", &F::text_lines),
        required("sightings", &F::sightings),
        required("nodes_deleted", &F::nodes_deleted),
        required("nodes_kept", &F::nodes_kept),
        required("kept_sightings_lost", &F::kept_sightings_lost),
        required("bytes_freed", &F::bytes_freed),
    };
  }
  bool operator==(const ForgetEntityPreview&) const = default;
};

// What forgetting an application's frames would remove; changes nothing. `app_forgot` has the
// same members, for what was removed.
struct AppForgetPreview {
  static constexpr std::string_view wire = "app_forget_preview", variant = "AppForgetPreview";
  std::string bundle_id;  // as the request sent it, blanks kept
  std::uint64_t frames = 0;
  std::uint64_t text_lines = 0;
  std::uint64_t sightings = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t nodes_kept = 0;
  std::uint64_t kept_sightings_lost = 0;
  std::int64_t bytes_freed = 0;
  static constexpr auto members() {
    using A = AppForgetPreview;
    return std::tuple{
        required("bundle_id", &A::bundle_id),
        required("frames", &A::frames),
        required("text_lines", &A::text_lines),
        required("sightings", &A::sightings),
        required("nodes_deleted", &A::nodes_deleted),
        required("nodes_kept", &A::nodes_kept),
        required("kept_sightings_lost", &A::kept_sightings_lost),
        required("bytes_freed", &A::bytes_freed),
    };
  }
  bool operator==(const AppForgetPreview&) const = default;
};

// What forgetting an application's frames removed.
struct AppForgot {
  static constexpr std::string_view wire = "app_forgot", variant = "AppForgot";
  std::string bundle_id;  // as the request sent it, blanks kept
  std::uint64_t frames = 0;
  std::uint64_t text_lines = 0;
  std::uint64_t sightings = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t nodes_kept = 0;
  std::uint64_t kept_sightings_lost = 0;
  std::int64_t bytes_freed = 0;
  static constexpr auto members() {
    using A = AppForgot;
    return std::tuple{
        required("bundle_id", &A::bundle_id),
        required("frames", &A::frames),
        required("text_lines", &A::text_lines),
        required("sightings", &A::sightings),
        required("nodes_deleted", &A::nodes_deleted),
        required("nodes_kept", &A::nodes_kept),
        required("kept_sightings_lost", &A::kept_sightings_lost),
        required("bytes_freed", &A::bytes_freed),
    };
  }
  bool operator==(const AppForgot&) const = default;
};

// A rule's forget: previewed (`applied` false) or carried out (`applied` true).
struct RuleForget {
  static constexpr std::string_view wire = "rule_forget", variant = "RuleForget";
  std::string rule_kind;  // "bundle_id", "url_host" or "window_title_substr"
  std::string value;      // trimmed
  bool applied = false;
  std::uint64_t frames = 0;
  std::uint64_t text_lines = 0;
  std::uint64_t sightings = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t nodes_kept = 0;
  std::uint64_t kept_sightings_lost = 0;
  std::int64_t bytes_freed = 0;
  static constexpr auto members() {
    using R = RuleForget;
    return std::tuple{
        required("rule_kind", &R::rule_kind),
        required("value", &R::value),
        required("applied", &R::applied),
        required("frames", &R::frames),
        required("text_lines", &R::text_lines),
        required("sightings", &R::sightings),
        required("nodes_deleted", &R::nodes_deleted),
        required("nodes_kept", &R::nodes_kept),
        required("kept_sightings_lost", &R::kept_sightings_lost),
        required("bytes_freed", &R::bytes_freed),
    };
  }
  bool operator==(const RuleForget&) const = default;
};

// The images of frames past retention, deleted; the frames and their text stay.
struct ExpiredPixelsDeleted {
  static constexpr std::string_view wire = "expired_pixels_deleted", variant = "ExpiredPixelsDeleted";
  std::uint64_t frames = 0;
  std::int64_t bytes_freed = 0;
  static constexpr auto members() {
    return std::tuple{
        required("frames", &ExpiredPixelsDeleted::frames),
        required("bytes_freed", &ExpiredPixelsDeleted::bytes_freed),
    };
  }
  bool operator==(const ExpiredPixelsDeleted&) const = default;
};

// The user's own enabled application exclusions, ordered by bundle identifier (NOCASE).
struct AppBlocks {
  static constexpr std::string_view wire = "app_blocks", variant = "AppBlocks";
  std::vector<AppBlockRule> rules;
  static constexpr auto members() { return std::tuple{required("rules", &AppBlocks::rules)}; }
  bool operator==(const AppBlocks&) const = default;
};

// The user's own enabled website exclusions, ordered by host (NOCASE).
struct WebsiteBlocks {
  static constexpr std::string_view wire = "website_blocks", variant = "WebsiteBlocks";
  std::vector<WebsiteBlockRule> rules;
  static constexpr auto members() { return std::tuple{required("rules", &WebsiteBlocks::rules)}; }
  bool operator==(const WebsiteBlocks&) const = default;
};

// The user's own enabled window-title exclusions, ordered by phrase (NOCASE).
struct WindowTitleBlocks {
  static constexpr std::string_view wire = "window_title_blocks", variant = "WindowTitleBlocks";
  std::vector<WindowTitleBlockRule> rules;
  static constexpr auto members() { return std::tuple{required("rules", &WindowTitleBlocks::rules)}; }
  bool operator==(const WindowTitleBlocks&) const = default;
};

}  // namespace response_kinds
}  // namespace vesk_server::proto
