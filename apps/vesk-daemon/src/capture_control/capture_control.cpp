// Starting and stopping capture as the state machine answers, with the back-off of a failed start.
#include "vesk_daemon/capture_control/capture_control.h"

#include <cassert>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "vesk_base/log.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/status_line.h"
#include "vesk_proto/response.h"
#include "vesk_store/archive/close_reason.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_types/time.h"

namespace vesk_daemon {

namespace {

using vesk_capture::lifecycle::Event;
using vesk_capture::lifecycle::Inhibitor;
using vesk_capture::lifecycle::Transition;
using vesk_store::archive::CloseReason;
using vesk_store::archive::SkipReason;

struct StopConsequence {
  CloseReason close;
  std::optional<SkipReason> skip;
};

StopConsequence consequence_of(Inhibitor why) {
  switch (why) {
    case Inhibitor::Idle: return {CloseReason::idle_stop, SkipReason::idle_stopped};
    case Inhibitor::Locked: return {CloseReason::lock, SkipReason::locked};
    case Inhibitor::DisplayAsleep:
    case Inhibitor::SystemAsleep: return {CloseReason::sleep, std::nullopt};
    case Inhibitor::PausedByUser: return {CloseReason::idle_stop, std::nullopt};
    case Inhibitor::NoScreenRecordingPermission: return {CloseReason::shutdown, SkipReason::permission_missing};
    case Inhibitor::WaitingForSetup:
    case Inhibitor::LastStartFailed: return {CloseReason::shutdown, std::nullopt};
  }
  return {CloseReason::shutdown, std::nullopt};
}

// An optional sign, then digits only, within a signed 64-bit integer.
std::optional<std::int64_t> parse_ms(std::string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    at = 1;
  }
  if (at == text.size()) return std::nullopt;
  // Accumulated as a negative number, which reaches the smallest value too.
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return -value;
}

bool is_due(Daemon& daemon, std::string_view key, std::int64_t now_ms) {
  auto value = daemon.store.config_get(key);
  if (!value || !*value) return false;
  auto at = parse_ms(**value);
  return at && now_ms >= *at;
}

}  // namespace

CaptureControl::CaptureControl(std::unique_ptr<CaptureBackend> backend) : backend_(std::move(backend)) {
  assert(backend_ != nullptr);
}

LiveStream* CaptureControl::stream_of(std::uint32_t display_id) {
  for (auto& s : streams) {
    if (s->display_id() == display_id) return s.get();
  }
  return nullptr;
}

void CaptureControl::carry_out(Daemon& daemon, Transition transition) {
  if (transition.kind == Transition::Kind::Start) {
    start(daemon);
    return;
  }
  stop(daemon, transition.reason);
  (void)daemon.lifecycle.on(Event::Kind::Stopped);
}

std::expected<void, std::string> CaptureControl::try_start(Daemon& daemon) {
  if (!backend_->permitted()) {
    (void)daemon.lifecycle.on(Event::Kind::PermissionMissing);
    return std::unexpected("screen-recording permission is not granted");
  }
  auto displays = backend_->displays();
  if (!displays) return std::unexpected(displays.error());
  if (displays->empty()) return std::unexpected("no displays");

  const std::int64_t now_ms = std::max<std::int64_t>(daemon.clock.wall_ms(), 0);
  auto [frame_tx, rx] = vesk_capture::stream::channel(2);
  for (const auto& display : *displays) {
    const vesk_store::archive::DisplayInfo info{
        .display_uuid = display.uuid,
        .cg_display_id = static_cast<std::int64_t>(display.id),
        .label = std::nullopt,
        .width_px = static_cast<std::int64_t>(display.pixel_width),
        .height_px = static_cast<std::int64_t>(display.pixel_height),
        .scale_factor = display.width > 0 ? static_cast<double>(display.pixel_width) / static_cast<double>(display.width)
                                          : 1.0,
        .is_builtin = false,
    };
    auto row = daemon.store.upsert_display(info, now_ms);
    if (!row) return std::unexpected(row.error().message());
    auto segment = daemon.store.open_segment(*row, now_ms, fmt::format("seg-{}-{}", now_ms, display.id));
    if (!segment) return std::unexpected(segment.error().message());
    segments[display.id] = SegmentCtx{.bounds = display.frame, .display_row = *row, .segment = *segment};
  }

  auto rules = rules_within(*daemon.shared);
  // Without readable rules no window could be kept out, so nothing is captured.
  if (!rules) return std::unexpected("the privacy rules cannot be read");
  auto started = backend_->start_all(*displays, std::move(frame_tx), vesk_capture::exclusion::bundle_test(*rules));
  if (!started) return std::unexpected(started.error());

  streams = std::move(*started);
  resumed_displays.clear();
  for (const auto& s : streams) resumed_displays.insert(s->display_id());
  frame_rx.emplace(std::move(rx));
  daemon.shared->capture.capturing.store(true);
  daemon.shared->capture.live_displays.store(static_cast<std::uint32_t>(streams.size()));
  return {};
}

void CaptureControl::start(Daemon& daemon) {
  if (auto started = try_start(daemon); !started) {
    status_line(fmt::format("capture failed to start: {}", started.error()));
    (void)daemon.lifecycle.on(Event::Kind::StartFailed);
    (void)daemon.lifecycle.on(Event::Kind::Stopped);
    start_backoff = std::min(start_backoff * 2, kMostBackoff);
    retry_at = daemon.clock.monotonic() + start_backoff;
    return;
  }
  publish(daemon, vesk_server::proto::kCaptureResumed);
  status_line(fmt::format("capture started on {} display(s)", streams.size()));
  start_backoff = kFirstBackoff;
  retry_at.reset();
  (void)daemon.lifecycle.on(Event::Kind::Started);
}

void CaptureControl::stop(Daemon& daemon, Inhibitor why) {
  const std::int64_t now_ms = std::max<std::int64_t>(daemon.clock.wall_ms(), 0);
  for (auto& s : std::exchange(streams, {})) s->stop();
  frame_rx.reset();
  const StopConsequence consequence = consequence_of(why);
  for (const auto& [display, ctx] : std::exchange(segments, {})) {
    if (auto closed = daemon.store.close_segment(ctx.segment, now_ms, consequence.close); !closed) {
      status_line(fmt::format("could not close segment: {}", closed.error().message()));
    }
  }
  if (consequence.skip) {
    if (auto booked = daemon.store.bump_skip(*consequence.skip, vesk_types::time::day_utc(now_ms)); !booked) {
      status_line(fmt::format("could not record the stop reason: {}", booked.error().message()));
    }
  }
  daemon.shared->capture.capturing.store(false);
  daemon.shared->capture.live_displays.store(0);
  const std::string_view reason = vesk_capture::lifecycle::text(why);
  publish(daemon, reason);
  status_line(fmt::format("capture stopped ({})", reason));
}

void CaptureControl::publish(Daemon& daemon, std::string_view reason) {
  daemon.mirror_inhibitors();
  const vesk_server::proto::Response response = vesk_server::proto::Response::Capture{
      .capturing = daemon.shared->capture.capturing.load(),
      .displays = daemon.shared->capture.live_displays.load(),
      .reason = std::string(reason),
      .permitted = backend_->permitted(),
  };
  auto watchers = daemon.shared->watchers.lock();
  if (!watchers) return;
  std::erase_if(**watchers, [&](auto& watcher) { return !watcher.send(response.clone()); });
}

void CaptureControl::expire_timed_pauses(Daemon& daemon, std::int64_t now_ms) {
  const bool capture_due = is_due(daemon, "capture.paused", now_ms);
  const bool injection_due = is_due(daemon, "injection.paused_until_ms", now_ms);
  if (capture_due) {
    (void)daemon.store.config_set("capture.paused", "off", now_ms);
    status_line("the timed capture pause ended");
    daemon.feed(Event::Kind::Resumed);
  }
  if (injection_due) {
    (void)daemon.store.config_set("injection.enabled", "true", now_ms);
    (void)daemon.store.config_set("injection.paused_until_ms", "", now_ms);
    status_line("the timed injection pause ended");
  }
}

void CaptureControl::poll_permission(Daemon& daemon) {
  const bool granted = backend_->permitted();
  const PermissionSeen seen = granted ? PermissionSeen::granted : PermissionSeen::missing;
  if (daemon.permission_seen == seen) return;
  daemon.permission_seen = seen;
  if (granted) {
    status_line("screen-recording permission granted");
    daemon.feed(Event::Kind::PermissionGranted);
  } else {
    status_line("screen-recording permission was revoked");
    daemon.feed(Event::Kind::PermissionMissing);
  }
}

void CaptureControl::retry_if_backoff_elapsed(Daemon& daemon) {
  if (!retry_at || daemon.clock.monotonic() < *retry_at) return;
  retry_at.reset();
  daemon.feed(Event::Kind::StartFailureCleared);
}

std::uint64_t CaptureControl::record_dropped_frames(Daemon& daemon, std::int64_t now_ms) {
  std::uint64_t total = 0;
  for (auto& s : streams) total += s->take_dropped();
  if (total == 0) return 0;
  const std::string day = vesk_types::time::day_utc(now_ms);
  for (std::uint64_t i = 0; i < total; ++i) {
    if (auto booked = daemon.store.bump_skip(SkipReason::ocr_backpressure, day); !booked) {
      status_line(fmt::format("could not record a dropped frame: {}", booked.error().message()));
      break;
    }
  }
  vesk_base::log::warn("capture channel overflowed; frames were dropped", {{"dropped", std::to_string(total)}});
  return total;
}

}  // namespace vesk_daemon
