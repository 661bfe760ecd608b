// The status report: capture, permissions, what is stored, today's activity, pixel retention, the
// agent-context switch and counters, the interjection policy and the hosted tiers.
#include <array>
#include <limits>
#include <utility>

#include "vesk_daemon/tiers.h"
#include "socket/reads/local_day.h"
#include "socket/socket_answerer.h"
#include "vesk_capture/accessibility.h"
#include "vesk_daemon/answerer.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_daemon/env.h"
#include "vesk_daemon/screen_permission.h"
#include "vesk_platform/accessibility.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_proto/replies_status.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_types/time.h"

namespace vesk_daemon::socket {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kRetentionDays = 30;

// The capture inhibitors by name, most telling first, with the bit each holds in inhibitor_bits.
constexpr std::array<std::pair<std::string_view, int>, 8> kInhibitors{{
    {"waiting for setup", 6},
    {"no screen-recording permission", 5},
    {"the last start failed; retrying", 7},
    {"paused by user", 4},
    {"system asleep", 3},
    {"display asleep", 2},
    {"locked", 1},
    {"idle", 0},
}};

// A stored time that is still ahead of now.
std::optional<std::int64_t> future_time(const std::optional<std::string>& stored, std::int64_t now) {
  if (!stored) return std::nullopt;
  const auto at = parse_signed_decimal(*stored);
  if (!at || now >= *at) return std::nullopt;
  return at;
}

std::optional<std::string> config_value(vesk_store::StoreReader& store, std::string_view key) {
  auto value = store.config_get(key);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Agent contexts handed out with a package during the local day of `now`; all bits set when the
// delivery record cannot be read, so that a failure never reads as none.
std::uint64_t injections_on_local_day(SharedState& shared, std::int64_t now) {
  constexpr std::uint64_t kUnreadable = std::numeric_limits<std::uint64_t>::max();
  const reads::DaySpan day = reads::local_day_of(now);
  auto engine = shared.engine.lock();
  if (!engine) return kUnreadable;
  auto count = (*engine)->deliveries_between(false, day.start_ms, day.end_ms);
  return count ? static_cast<std::uint64_t>(*count) : kUnreadable;
}

}  // namespace

Response SocketAnswerer::status() {
  const std::int64_t now = now_ms();
  // Read apart from the report's own lock: one lock at a time.
  const std::uint64_t injections_today = injections_on_local_day(*shared, now);

  auto held = serving_store.lock();
  if (!held) return Response::error("store unavailable");
  vesk_store::StoreReader& store = **held;

  DeliveryPolicy policy{.human_enabled = false, .daily_limit = 0, .retry_minutes = 60, .reopened_enabled = false,
                        .quiet_start_hour = std::nullopt, .quiet_end_hour = std::nullopt};
  if (auto stored = delivery_policy(store)) policy = *stored;
  const std::string today = vesk_types::time::day_utc(now);
  const std::int64_t day_start = now - now % kDayMs;

  Response::Status reply;
  reply.capturing = shared->capture.capturing.load(std::memory_order_relaxed);
  {
    auto completed = store.config_get("onboarding.completed_at_ms");
    reply.onboarded = completed && completed->has_value();
  }
  reply.screen_recording = screen_recording_permitted();
  reply.accessibility = vesk_capture::ax::imp::is_trusted(vesk_platform::accessibility::atspi_accessibility());
  const auto displays = store.display_count();
  reply.displays = displays ? static_cast<std::uint64_t>(*displays) : std::numeric_limits<std::uint64_t>::max();
  reply.pixel_bytes = store.pixel_bytes().value_or(-1);
  reply.db_bytes = store.db_bytes().value_or(-1);
  const auto growth = store.growth_counts();
  reply.frames = growth ? growth->frames : -1;
  reply.nodes = store.live_node_count().value_or(-1);
  const std::uint8_t bits = shared->capture.inhibitor_bits.load(std::memory_order_relaxed);
  for (const auto& [name, bit] : kInhibitors) {
    if (bits & (1u << bit)) reply.inhibitors.emplace_back(name);
  }
  if (auto skips = store.skips_on(today)) {
    for (auto& skip : *skips) reply.skips.emplace_back(std::move(skip.reason), skip.count);
  }
  if (auto active = store.active_ms_on_day(day_start, now)) reply.active_hours_today = static_cast<double>(*active) / 3'600'000.0;
  {
    const auto paused = config_value(store, "capture.paused");
    reply.capture_paused_until_ms = future_time(paused, now);
    reply.capture_paused = (paused && *paused == "indefinite") || reply.capture_paused_until_ms.has_value();
  }
  reply.retention_days = kRetentionDays;
  if (auto oldest = store.oldest_image_captured_at(); oldest && *oldest) {
    reply.next_pixel_expiry_ms = **oldest + vesk_server::proto::kPixelRetentionMs;
  }
  const std::int64_t cutoff = now - vesk_server::proto::kPixelRetentionMs;
  reply.expired_pixel_frames = store.image_frames_before(cutoff).value_or(-1);
  reply.expired_pixel_bytes = store.image_bytes_before(cutoff).value_or(-1);
  reply.injections_today = injections_today;
  reply.injection_enabled = store.injection_enabled().value_or(false);
  reply.injections_over_budget = shared->injections.over_budget.load(std::memory_order_relaxed);
  reply.injection_worst_ms = shared->injections.worst_ms.load(std::memory_order_relaxed);
  reply.interjections_enabled = policy.human_enabled;
  reply.interjections_daily_limit = policy.daily_limit;
  reply.interjections_retry_minutes = policy.retry_minutes;
  reply.interjections_reopened = policy.reopened_enabled;
  reply.interjections_quiet_start_hour = policy.quiet_start_hour;
  reply.interjections_quiet_end_hour = policy.quiet_end_hour;
  reply.injection_paused_until_ms = future_time(config_value(store, "injection.paused_until_ms"), now);
  reply.tiers = {
      {"answers", switched_on(store, "answer.enabled"), managed_answerer(store) != nullptr},
      {"embeddings", switched_on(store, "embeddings.enabled"),
       shared->tier_ready.embeddings.load(std::memory_order_relaxed)},
      {"relations", switched_on(store, "relations.enabled"),
       shared->tier_ready.relations.load(std::memory_order_relaxed)},
      {"profile", switched_on(store, "profile.enabled"),
       shared->tier_ready.profile.load(std::memory_order_relaxed)},
  };
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
