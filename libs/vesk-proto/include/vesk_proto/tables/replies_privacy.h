#pragma once
// The member tables of the privacy replies and their records. Included by the codec's users only:
// the public header keeps the type, and its includers do not pay for the table.

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "vesk_proto/member.h"
#include "vesk_proto/replies_privacy.h"

namespace vesk_server::proto {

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

constexpr auto AppBlockRule::members() {
  return std::tuple{required("id", &AppBlockRule::id), required("bundle_id", &AppBlockRule::bundle_id)};
}

constexpr auto WebsiteBlockRule::members() {
  return std::tuple{required("id", &WebsiteBlockRule::id), required("host", &WebsiteBlockRule::host)};
}

constexpr auto WindowTitleBlockRule::members() {
  return std::tuple{required("id", &WindowTitleBlockRule::id), required("phrase", &WindowTitleBlockRule::phrase)};
}

constexpr auto response_kinds::ForgetEntityPreview::members() {
  return std::tuple_cat(std::tuple{required("node_id", &ForgetEntityPreview::node_id)},
                        count_members<ForgetEntityPreview, vesk_types::forget::ForgetEntityCounts>());
}

constexpr auto response_kinds::AppForgetPreview::members() { return app_forget_members<AppForgetPreview>(); }

constexpr auto response_kinds::AppForgot::members() { return app_forget_members<AppForgot>(); }

constexpr auto response_kinds::RuleForget::members() {
  using R = RuleForget;
  return std::tuple_cat(
      std::tuple{required("rule_kind", &R::rule_kind), required("value", &R::value), required("applied", &R::applied)},
      count_members<R, vesk_types::forget::ForgetRuleCounts>());
}

constexpr auto response_kinds::ExpiredPixelsDeleted::members() {
  return std::tuple{
      required("frames", &ExpiredPixelsDeleted::frames),
      required("bytes_freed", &ExpiredPixelsDeleted::bytes_freed),
  };
}

constexpr auto response_kinds::AppBlocks::members() { return std::tuple{required("rules", &AppBlocks::rules)}; }

constexpr auto response_kinds::WebsiteBlocks::members() { return std::tuple{required("rules", &WebsiteBlocks::rules)}; }

constexpr auto response_kinds::WindowTitleBlocks::members() { return std::tuple{required("rules", &WindowTitleBlocks::rules)}; }

}  // namespace vesk_server::proto
