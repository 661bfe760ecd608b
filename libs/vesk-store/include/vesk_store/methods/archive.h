#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// The capture archive: displays, capture segments, frames, their recognised text, and the
// aggregate capture statistics.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_types {
struct Provenance;
}

namespace vesk_store::archive {
struct AppCount;
enum class CloseReason : std::uint8_t;
struct DisplayInfo;
struct FrameLines;
struct FrameRow;
struct FrameTrigger;
struct GrowthCounts;
struct NewFrame;
struct NewTextLine;
enum class OcrState : std::uint8_t;
struct SkipCount;
enum class SkipReason : std::uint8_t;
struct TextBox;
}  // namespace vesk_store::archive

namespace vesk_store::blocklist {
class Blocklist;
}

namespace vesk_store::detail {

class ArchiveReads {
 public:
  // ---- frames ----

  Result<std::optional<archive::FrameRow>> frame_row(vesk_types::FrameId frame);
  Result<std::optional<std::int64_t>> frame_captured_at(vesk_types::FrameId frame);
  // The capture times of those of the frames that exist, in one read.
  Result<std::unordered_map<vesk_types::FrameId, std::int64_t>> frames_captured_at(
      std::span<const vesk_types::FrameId> frames);
  Result<std::optional<vesk_types::Provenance>> frame_provenance(vesk_types::FrameId frame);
  // The newest frame per display within the last minute, leaving out the system's own windows;
  // ascending ids.
  Result<std::vector<vesk_types::FrameId>> latest_screen_frames(std::int64_t now_ms);
  // Every frame captured at or after `since_ms`, oldest first (equal times by id), as work
  // sessions are cut from them. Rows whose columns are not of the stored types are skipped.
  Result<std::vector<archive::FrameTrigger>> frame_triggers_since(std::int64_t since_ms);
  // Frames with recognised text that the extractor has not read yet, newest first.
  Result<std::vector<vesk_types::FrameId>> frames_unread_by(std::string_view extractor, std::size_t limit);

  // ---- recognised text ----

  Result<std::vector<archive::TextBox>> frame_text_boxes(vesk_types::FrameId frame);
  Result<std::vector<std::string>> frame_text_lines(vesk_types::FrameId frame);
  // How many frames a line may appear on and still count as content: max(frames / 100, 10).
  Result<std::int64_t> chrome_threshold();
  // The frame's lines that appear on at most max_frames distinct frames.
  Result<std::vector<std::string>> frame_content_lines(vesk_types::FrameId frame, std::int64_t max_frames);

  // ---- capture statistics ----

  // The day's counts, largest first.
  Result<std::vector<archive::SkipCount>> skips_on(std::string_view day);
  // Wall-clock milliseconds of the day [day_start_ms, +24 h) during which any display was captured.
  Result<std::int64_t> active_ms_on_day(std::int64_t day_start_ms, std::int64_t now_ms);
  // Frames per application in [from_ms, to_ms], with the privacy rules applied again.
  Result<std::vector<archive::AppCount>> app_snapshot_counts(std::int64_t from_ms, std::int64_t to_ms,
                                                             const blocklist::Blocklist& rules);
  // The main database's size: page count times page size.
  Result<std::int64_t> db_bytes();
  // The archive's rows: frames, text lines and distinct texts.
  Result<archive::GrowthCounts> growth_counts();
  // Frames whose reading is in the state.
  Result<std::int64_t> frames_in_ocr_state(archive::OcrState state);
  // Frames captured before `before_ms` that still wait to be read.
  Result<std::int64_t> frames_pending_ocr_before(std::int64_t before_ms);

  // ---- the status report's counts ----

  // Every display ever recorded, not only those captured now.
  Result<std::int64_t> display_count();
  // Nodes not retired.
  Result<std::int64_t> live_node_count();
  // The capture time of the oldest frame that still has its image; none without one.
  Result<std::optional<std::int64_t>> oldest_image_captured_at();
  // Frames captured before cutoff_ms that still have their image, and those images' bytes.
  Result<std::int64_t> image_frames_before(std::int64_t cutoff_ms);
  Result<std::int64_t> image_bytes_before(std::int64_t cutoff_ms);

 protected:
  ArchiveReads() = default;
  ~ArchiveReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class ArchiveWrites {
 public:
  // ---- displays, segments, frames ----

  // Inserts the display, or refreshes the row of the same UUID (its first-seen time and built-in
  // flag stay); gives the row id.
  Result<std::int64_t> upsert_display(const archive::DisplayInfo& info, std::int64_t now_ms);
  // A new open segment; rel_path is its directory relative to the frames directory.
  Result<std::int64_t> open_segment(std::int64_t display_id, std::int64_t started_at_ms, std::string_view rel_path);
  // Closes the segment if it is still open; a closed or missing segment is left as it is.
  Result<void> close_segment(std::int64_t segment_id, std::int64_t ended_at_ms, archive::CloseReason reason);
  // Start-up recovery: closes every open segment at its last frame (or its start) as "shutdown".
  Result<std::uint64_t> close_stale_segments();
  // Files the frame and moves its segment's counts and the pixel-byte counter with it.
  Result<vesk_types::FrameId> insert_frame(const archive::NewFrame& frame);
  // A missing frame changes nothing.
  Result<void> set_ocr_state(vesk_types::FrameId frame, archive::OcrState state);
  // Records the reads in one transaction; a pair already recorded keeps its first time.
  Result<void> mark_frames_read(std::span<const vesk_types::FrameId> frames, std::string_view extractor,
                                std::int64_t read_at_ms);

  // ---- recognised text ----

  // Stores the frame's lines (withholding credential-shaped ones) and marks it "done"; gives the
  // number of lines withheld.
  Result<std::size_t> insert_frame_text(vesk_types::FrameId frame, std::span<const archive::NewTextLine> lines,
                                        std::string_view engine, std::int64_t now_ms);
  // A burst of frames filed as insert_frame_text files each, in the order given, in one
  // transaction: all or none are filed. Gives each frame's number of withheld lines, in order.
  Result<std::vector<std::size_t>> insert_frames_text(std::span<const archive::FrameLines> frames,
                                                      std::string_view engine, std::int64_t now_ms);

  // ---- capture statistics ----

  // Adds one to the reason's count of the day ("YYYY-MM-DD", UTC).
  Result<void> bump_skip(archive::SkipReason reason, std::string_view day);

 protected:
  ArchiveWrites() = default;
  ~ArchiveWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
