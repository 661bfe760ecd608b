// Reading a frame's recognised lines back, and telling its content from window chrome.

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::vector<archive::TextBox>> ArchiveReads::frame_text_boxes(vesk_types::FrameId frame) {
  using Row = std::tuple<std::string, double, double, double, double>;
  auto rows = VESK_TRY(connection().query<Row>(
      "SELECT b.text, t.x, t.y, t.w, t.h FROM frame_text t JOIN text_blob b ON b.id = t.text_id "
      "WHERE t.frame_id = ?1 ORDER BY t.line_index",
      frame.value));
  std::vector<archive::TextBox> boxes;
  boxes.reserve(rows.size());
  for (auto& [text, x, y, w, h] : rows) boxes.push_back(archive::TextBox{std::move(text), x, y, w, h});
  return boxes;
}

Result<std::vector<std::string>> ArchiveReads::frame_text_lines(vesk_types::FrameId frame) {
  auto rows = VESK_TRY(connection().query<std::string>(
      "SELECT b.text FROM frame_text t JOIN text_blob b ON b.id = t.text_id WHERE t.frame_id = ?1 "
      "ORDER BY t.line_index",
      frame.value));
  return rows;
}

Result<std::int64_t> ArchiveReads::chrome_threshold() {
  auto frames = VESK_TRY(connection().one<std::int64_t>("SELECT count(*) FROM frames"));
  return std::max<std::int64_t>(frames.value_or(0) / 100, 10);
}

Result<std::vector<std::string>> ArchiveReads::frame_content_lines(vesk_types::FrameId frame, std::int64_t max_frames) {
  // The distinct-frame count of a blob stops one past the limit: a line on thousands of frames
  // costs no more to reject than one on max_frames + 1. It walks the (text_id, frame_id) index.
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT b.text FROM frame_text t JOIN text_blob b ON b.id = t.text_id WHERE t.frame_id = ?1 "
      "AND (SELECT count(*) FROM (SELECT DISTINCT o.frame_id FROM frame_text o WHERE o.text_id = t.text_id "
      "LIMIT ?3)) <= ?2 "
      "ORDER BY t.line_index"));
  const std::int64_t probe = max_frames < 0 ? 0 : (max_frames == INT64_MAX ? max_frames : max_frames + 1);
  VESK_TRY(stmt.bind_all(frame.value, max_frames, probe));
  std::vector<std::string> lines;
  VESK_TRY(stmt.each([&lines](const vesk_sqlite::Statement& row) {
    // A line that is not text cannot be shown; it is skipped.
    if (row.column_type(0) != SQLITE_TEXT) return;
    lines.push_back(row.column_text(0));
  }));
  return lines;
}

}  // namespace vesk_store::detail
