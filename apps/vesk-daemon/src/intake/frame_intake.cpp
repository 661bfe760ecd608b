// Frame intake: the cheap filters first (exclusions, change), then the window, its document and
// the privacy decision, and only then the encoder, the image file and the archive row.
#include "vesk_daemon/intake/frame_intake.h"

#include <cassert>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vesk_capture/exclusion.h"
#include "vesk_capture/windows.h"
#include "vesk_daemon/accessibility_bus.h"
#include "vesk_daemon/capture_control/capture_control.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/ocr_queue/ocr_queue.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/status_line.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/fsprivacy.h"
#include "vesk_types/time.h"
#include "vesk_types/url.h"

namespace vesk_daemon {

namespace {

using vesk_capture::ax::AxUnavailable;
using vesk_store::archive::SkipReason;
using vesk_types::TriggerKind;

// The document of a frame as a URL fit to keep: no query, no fragment, no user name or password.
std::string kept_url(std::string_view url) { return vesk_types::strip_url_credentials(vesk_types::strip_url_query(url)); }

}  // namespace

FrameIntake::FrameIntake(std::unique_ptr<IntakeSources> sources) : sources_(std::move(sources)) {
  assert(sources_ != nullptr);
}

Result<std::size_t> FrameIntake::drain(Daemon& daemon, CaptureControl& capture, OcrQueue& ocr, std::int64_t now_ms) {
  if (!capture.frame_rx) return 0;
  std::vector<vesk_capture::stream::Frame> frames;
  while (auto frame = capture.frame_rx->try_recv()) frames.push_back(std::move(*frame));
  for (auto& frame : frames) {
    // A failure drops the frames after this one with the list: their pixels are never stored.
    VESK_TRY(handle(daemon, capture, ocr, std::move(frame), now_ms));
  }
  return frames.size();
}

Result<void> FrameIntake::handle(Daemon& daemon, CaptureControl& capture, OcrQueue& ocr,
                                 vesk_capture::stream::Frame frame, std::int64_t now_ms) {
  daemon.serve_writes();
  const std::string day = vesk_types::time::day_utc(now_ms);
  const auto skip = [&](std::uint8_t reason) -> Result<void> {
    const auto known = vesk_store::archive::skip_reason_from_index(reason);
    assert(known.has_value());
    VESK_TRY(daemon.store.bump_skip(*known, day));
    ++daemon.frames_skipped;
    return {};
  };
  const auto skip_for = [&](SkipReason reason) { return skip(vesk_store::archive::index_of(reason)); };

  // A write served just now may have stopped capture: the segment is looked up after it.
  const auto segment_found = capture.segments.find(frame.display_id);
  if (segment_found == capture.segments.end()) return {};
  const SegmentCtx segment = segment_found->second;

  auto rules_held = rules_within(*daemon.shared);
  // Without readable rules no frame can be judged, so none is kept.
  if (!rules_held) return {};
  const BlocklistSnapshot rules = std::move(*rules_held);
  const vesk_capture::windowlist::WindowSnapshot snapshot = sources_->windows();
  const vesk_capture::exclusion::WindowTest excluded = vesk_capture::exclusion::window_test(rules);

  if (LiveStream* stream = capture.stream_of(frame.display_id)) {
    if (stream->refresh_exclusions(snapshot, excluded)) return skip_for(SkipReason::blocklist_display_skip);
    const std::int64_t updated = stream->last_filter_update_ns();
    if (frame.pts_ns > 0 && updated > 0 && frame.pts_ns < updated && updated - frame.pts_ns < kFilterSettleNs) {
      return skip_for(SkipReason::blocklist_display_skip);
    }
  }

  auto& detector = detectors[frame.display_id];
  if (!detector.should_keep(frame, now_ms)) return skip_for(SkipReason::unchanged);
  const std::optional<std::uint64_t> hash = vesk_capture::change::imp::hash_pixels(frame.image);

  auto secure = sources_->secure_field_focused();
  daemon.shared->capture.password_field_unprotected.store(!secure.has_value());
  if (!secure && !told_password_check_off_) {
    told_password_check_off_ = true;
    status_line(fmt::format(
        "password-field protection is off: accessibility cannot answer ({}), so frames are taken even while a "
        "password field has focus",
        vesk_capture::ax::debug_name(secure.error())));
  }
  if (secure && *secure) return skip_for(SkipReason::secure_field);

  auto image = frame.image.to_cg_image();
  if (!image) return {};

  vesk_store::archive::NewFrame row{
      .segment_id = segment.segment,
      .captured_at_ms = now_ms,
      .display_id = segment.display_row,
      .trigger_kind = TriggerKind::periodic_floor,
      .src_width_px = frame.width,
      .src_height_px = frame.height,
  };
  if (hash) row.phash = static_cast<std::int64_t>(*hash);

  const vesk_capture::windows::WindowInfo* window =
      vesk_capture::windows::topmost_on(segment.bounds, snapshot.windows, excluded);
  if (window != nullptr) {
    row.app_bundle_id = window->bundle_id;
    row.app_name = window->owner_name;
    row.window_title = window->title;

    const std::string bundle = window->bundle_id.value_or("");
    const auto last = last_app.find(frame.display_id);
    const bool switched = bundle.empty() || last == last_app.end() || last->second != bundle;
    if (!bundle.empty()) last_app[frame.display_id] = bundle;
    if (capture.resumed_displays.erase(frame.display_id) > 0) {
      row.trigger_kind = TriggerKind::stream_resume;
    } else if (switched) {
      row.trigger_kind = TriggerKind::app_switch;
    } else {
      const double idle = sources_->seconds_since_input();
      row.trigger_kind = !std::isnan(idle) && idle < kRecentInputSeconds ? TriggerKind::ax_change : TriggerKind::input_pause;
    }

    const vesk_capture::ax::Rect bounds{window->bounds.x, window->bounds.y, window->bounds.width, window->bounds.height};
    auto document = sources_->document_url_at(window->owner_pid, bounds);
    if (document) {
      if (*document) row.document_url = kept_url(**document);
    } else {
      if (document.error() == AxUnavailable::NoMatchingWindow) {
        ++daemon.ax_unmatched;
        if (!told_unmatched_) {
          told_unmatched_ = true;
          status_line(
              "a window on screen has no match in the accessibility API, so its document cannot be read. Ordinary "
              "— measured, an app can report one on-screen window and three to AX. Frames like this record no "
              "document, and are skipped only while a url_host rule exists.");
        }
      } else {
        ++daemon.ax_unavailable;
        if (!told_unavailable_) {
          told_unavailable_ = true;
          status_line(fmt::format(
              "accessibility unavailable ({}) — url_host rules cannot be enforced and no document is recorded. "
              "Switch the session's accessibility bus on: install at-spi2-core, run {} (or use your desktop's "
              "assistive technologies switch), then log in again.",
              vesk_capture::ax::debug_name(document.error()), kAccessibilityBusSwitch));
        }
      }
      if (rules->blocks_url()) return skip_for(SkipReason::policy_unavailable);
    }

    // The whole window, its document included, is judged before a pixel of it reaches the disk.
    const std::optional<std::string_view> url =
        row.document_url ? std::optional<std::string_view>(*row.document_url) : std::nullopt;
    if (const std::uint8_t decided = vesk_capture::exclusion::decide_window(*rules, *window, url);
        decided != vesk_store::archive::skip_allowed) {
      return skip(decided);
    }
  }

  if (auto encoded = sources_->encode(*image, frame.width, frame.height)) {
    const auto format = encoded->jpeg ? vesk_store::archive::ImageFormat::jpeg : vesk_store::archive::ImageFormat::heic;
    std::string rel = fmt::format("seg-{}/{}-{}.{}", segment.segment, now_ms, daemon.frames_stored,
                                  vesk_store::archive::image_formats.text(format));
    VESK_TRY(vesk_store::fsprivacy::write_private_file(daemon.store.frames_dir() / rel,
                                                       std::as_bytes(std::span(encoded->bytes))));
    row.image = vesk_store::archive::StoredImage{
        .rel_path = std::move(rel),
        .bytes = static_cast<std::int64_t>(encoded->bytes.size()),
        .width_px = encoded->width,
        .height_px = encoded->height,
        .format = format,
    };
  }

  const vesk_types::FrameId filed = VESK_TRY(daemon.store.insert_frame(row));
  ++daemon.frames_stored;
  queue_ocr(daemon, ocr,
            OcrJob{.enqueued = {}, .image = std::move(*image), .frame = filed, .captured_at_ms = now_ms,
                   .trigger = row.trigger_kind},
            day);
  return {};
}

}  // namespace vesk_daemon
