#pragma once
// Replies about capture, the daemon's health and the coding agents on this machine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_server::proto {

// The `reason` of a `capture` reply that is no inhibitor's text.
inline constexpr std::string_view kCaptureSubscribed = "subscribed";
inline constexpr std::string_view kCaptureResumed = "resumed";

// The days frame images stay on disk, as `status` reports them.
inline constexpr std::int64_t kRetentionDays = 30;

// One hosted tier in a `status` reply: "answers", "embeddings", "relations" or "profile".
struct TierState {
  static constexpr std::string_view record_name = "TierState";
  std::string name;
  bool enabled = false;
  bool ready = false;
  static constexpr auto members();
  bool operator==(const TierState&) const = default;
};

// One coding agent in a `connections` reply; `command` is empty for agents we do not register with.
struct CliStatus {
  static constexpr std::string_view record_name = "CliStatus";
  std::string name;
  bool detected = false;
  bool registered = false;
  std::string command;
  static constexpr auto members();
  bool operator==(const CliStatus&) const = default;
};

namespace response_kinds {

// The capture state: the first reply of a watch stream and every event pushed on it.
struct Capture {
  static constexpr std::string_view wire = "capture", variant = "Capture";
  bool capturing = false;
  std::uint64_t displays = 0;
  std::string reason;  // kCaptureSubscribed, kCaptureResumed or the stopping inhibitor's text
  bool permitted = false;
  static constexpr auto members();
  bool operator==(const Capture&) const = default;
};

// The daemon's health report. Signed counts the producer could not read are -1 (unknown, not
// zero). The defaults below are the reader's, for absent members; they are not the producer's
// fallbacks.
struct Status {
  static constexpr std::string_view wire = "status", variant = "Status";
  bool capturing = false;
  bool onboarded = false;
  bool screen_recording = false;
  bool accessibility = false;
  std::uint64_t displays = 0;  // every display ever captured; all bits set when unreadable
  std::int64_t pixel_bytes = 0;
  std::int64_t db_bytes = 0;
  std::int64_t frames = 0;
  std::int64_t nodes = 0;
  std::vector<std::string> inhibitors;                      // highest priority first
  std::vector<std::pair<std::string, std::int64_t>> skips;  // today's [reason, count], largest first
  double active_hours_today = 0.0;
  bool capture_paused = false;
  std::optional<std::int64_t> capture_paused_until_ms;
  std::int64_t retention_days = 0;
  std::optional<std::int64_t> next_pixel_expiry_ms;
  std::int64_t expired_pixel_frames = 0;
  std::int64_t expired_pixel_bytes = 0;
  std::uint64_t injections_today = 0;  // agent contexts handed out with a package during the local day
  bool injection_enabled = false;
  std::uint64_t injections_over_budget = 0;
  std::uint64_t injection_worst_ms = 0;
  bool interjections_enabled = true;
  std::uint8_t interjections_daily_limit = 2;
  std::uint16_t interjections_retry_minutes = 60;
  bool interjections_reopened = true;
  std::optional<std::uint8_t> interjections_quiet_start_hour;
  std::optional<std::uint8_t> interjections_quiet_end_hour;
  std::optional<std::int64_t> injection_paused_until_ms;
  std::vector<TierState> tiers;  // "answers", "embeddings", "relations", "profile"
  static constexpr auto members();
  bool operator==(const Status&) const = default;
};

// The four known coding agents, whether each is present and whether we are registered with it.
struct Connections {
  static constexpr std::string_view wire = "connections", variant = "Connections";
  std::vector<CliStatus> clis;
  static constexpr auto members();
  bool operator==(const Connections&) const = default;
};

}  // namespace response_kinds
}  // namespace vesk_server::proto
