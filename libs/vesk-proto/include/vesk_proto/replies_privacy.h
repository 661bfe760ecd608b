#pragma once
// Replies of the privacy controls: the user's exclusion lists, the previews and results of
// forgetting, and the deletion of expired screenshot pixels. Every member is required.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "vesk_proto/member.h"
#include "vesk_types/forget_counts.h"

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

// The members of a forget count record C, for a reply R that carries the record as its base: the
// one place where the counts meet the wire, in the order the wire gives them. The entity counts
// have `messages` after `frames`; the rule counts have none.
template <class R, class C>
constexpr auto count_members() {
  static_assert(std::is_base_of_v<C, R>);
  constexpr auto frames = std::tuple{required<R, std::uint64_t>("frames", &C::frames)};
  constexpr auto rest = std::tuple{
      required<R, std::uint64_t>("text_lines", &C::text_lines),
      required<R, std::uint64_t>("sightings", &C::sightings),
      required<R, std::uint64_t>("nodes_deleted", &C::nodes_deleted),
      required<R, std::uint64_t>("nodes_kept", &C::nodes_kept),
      required<R, std::uint64_t>("kept_sightings_lost", &C::kept_sightings_lost),
      required<R, std::int64_t>("bytes_freed", &C::bytes_freed),
  };
  if constexpr (requires { &C::messages; }) {
    return std::tuple_cat(frames, std::tuple{required<R, std::uint64_t>("messages", &C::messages)}, rest);
  } else {
    return std::tuple_cat(frames, rest);
  }
}

// `app_forget_preview` and `app_forgot` share one member set.
template <class R>
constexpr auto app_forget_members() {
  return std::tuple_cat(std::tuple{required("bundle_id", &R::bundle_id)},
                        count_members<R, vesk_types::forget::ForgetRuleCounts>());
}

namespace response_kinds {

// What forgetting one entity (and everything merged into it) would remove; changes nothing. The
// counts are the store's record as it is.
struct ForgetEntityPreview : vesk_types::forget::ForgetEntityCounts {
  static constexpr std::string_view wire = "forget_entity_preview", variant = "ForgetEntityPreview";
  std::int64_t node_id = 0;
  static constexpr auto members() {
    return std::tuple_cat(std::tuple{required("node_id", &ForgetEntityPreview::node_id)},
                          count_members<ForgetEntityPreview, vesk_types::forget::ForgetEntityCounts>());
  }
  bool operator==(const ForgetEntityPreview&) const = default;
};

// What forgetting an application's frames would remove; changes nothing.
struct AppForgetPreview : vesk_types::forget::ForgetRuleCounts {
  static constexpr std::string_view wire = "app_forget_preview", variant = "AppForgetPreview";
  std::string bundle_id;  // as the request sent it, blanks kept
  static constexpr auto members() { return app_forget_members<AppForgetPreview>(); }
  bool operator==(const AppForgetPreview&) const = default;
};

// What forgetting an application's frames removed.
struct AppForgot : vesk_types::forget::ForgetRuleCounts {
  static constexpr std::string_view wire = "app_forgot", variant = "AppForgot";
  std::string bundle_id;  // as the request sent it, blanks kept
  static constexpr auto members() { return app_forget_members<AppForgot>(); }
  bool operator==(const AppForgot&) const = default;
};

// A rule's forget: previewed (`applied` false) or carried out (`applied` true).
struct RuleForget : vesk_types::forget::ForgetRuleCounts {
  static constexpr std::string_view wire = "rule_forget", variant = "RuleForget";
  std::string rule_kind;  // "bundle_id", "url_host" or "window_title_substr"
  std::string value;      // trimmed
  bool applied = false;
  static constexpr auto members() {
    using R = RuleForget;
    return std::tuple_cat(
        std::tuple{required("rule_kind", &R::rule_kind), required("value", &R::value), required("applied", &R::applied)},
        count_members<R, vesk_types::forget::ForgetRuleCounts>());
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
