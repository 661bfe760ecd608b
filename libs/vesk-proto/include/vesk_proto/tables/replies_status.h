#pragma once
// The member tables of the status replies and their records. Included by the codec's users only:
// the public header keeps the type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/replies_status.h"

namespace vesk_server::proto {

constexpr auto TierState::members() {
  return std::tuple{
      required("name", &TierState::name),
      required("enabled", &TierState::enabled),
      required("ready", &TierState::ready),
  };
}

constexpr auto CliStatus::members() {
  return std::tuple{
      required("name", &CliStatus::name),
      required("detected", &CliStatus::detected),
      required("registered", &CliStatus::registered),
      required("command", &CliStatus::command),
  };
}

constexpr auto response_kinds::Capture::members() {
  return std::tuple{
      required("capturing", &Capture::capturing),
      required("displays", &Capture::displays),
      required("reason", &Capture::reason),
      required("permitted", &Capture::permitted),
  };
}

constexpr auto response_kinds::Status::members() {
  using S = Status;
  return std::tuple{
      required("capturing", &S::capturing),
      required("onboarded", &S::onboarded),
      required("screen_recording", &S::screen_recording),
      required("accessibility", &S::accessibility),
      required("displays", &S::displays),
      required("pixel_bytes", &S::pixel_bytes),
      required("db_bytes", &S::db_bytes),
      required("frames", &S::frames),
      required("nodes", &S::nodes),
      defaulted("inhibitors", &S::inhibitors),
      required("skips", &S::skips),
      required("active_hours_today", &S::active_hours_today),
      defaulted("capture_paused", &S::capture_paused),
      optional("capture_paused_until_ms", &S::capture_paused_until_ms).omitted_when_absent(),
      defaulted("retention_days", &S::retention_days),
      optional("next_pixel_expiry_ms", &S::next_pixel_expiry_ms).omitted_when_absent(),
      defaulted("expired_pixel_frames", &S::expired_pixel_frames),
      defaulted("expired_pixel_bytes", &S::expired_pixel_bytes),
      required("injections_today", &S::injections_today),
      required("injection_enabled", &S::injection_enabled),
      defaulted("injections_over_budget", &S::injections_over_budget),
      defaulted("injection_worst_ms", &S::injection_worst_ms).named_type("u64"),
      defaulted("interjections_enabled", &S::interjections_enabled),
      defaulted("interjections_daily_limit", &S::interjections_daily_limit),
      defaulted("interjections_retry_minutes", &S::interjections_retry_minutes),
      defaulted("interjections_reopened", &S::interjections_reopened),
      optional("interjections_quiet_start_hour", &S::interjections_quiet_start_hour).omitted_when_absent(),
      optional("interjections_quiet_end_hour", &S::interjections_quiet_end_hour).omitted_when_absent(),
      optional("injection_paused_until_ms", &S::injection_paused_until_ms).omitted_when_absent(),
      defaulted("tiers", &S::tiers),
  };
}

constexpr auto response_kinds::Connections::members() { return std::tuple{required("clis", &Connections::clis)}; }

}  // namespace vesk_server::proto
