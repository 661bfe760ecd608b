// Single-frame reads and the text-recognition state.

#include <cstdint>
#include <span>
#include <tuple>
#include <unordered_map>

#include "knowledge/sql_helpers.h"
#include "vesk_base/try.h"
#include "vesk_store/archive/frame_row.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/store.h"
#include "vesk_types/provenance.h"
#include "vesk_types/trigger_kind.h"

namespace vesk_store::detail {

Result<void> ArchiveWrites::set_ocr_state(vesk_types::FrameId frame, archive::OcrState state) {
  VESK_TRY(connection().execute("UPDATE frames SET ocr_state = ?2 WHERE id = ?1", frame.value,
                                archive::ocr_states.text(state)));
  return {};
}

Result<std::optional<archive::FrameRow>> ArchiveReads::frame_row(vesk_types::FrameId frame) {
  using Row = std::tuple<std::int64_t, std::optional<std::string>, std::optional<std::string>, std::int64_t>;
  auto row = VESK_TRY(connection().one<Row>(
      "SELECT captured_at_ms, rel_path, redaction_reason, coalesce(bytes, 0) FROM frames WHERE id = ?1", frame.value));
  if (!row) return std::optional<archive::FrameRow>{};
  auto& [at, rel_path, reason, bytes] = *row;
  return archive::FrameRow{at, std::move(rel_path), std::move(reason), bytes};
}

Result<std::optional<std::int64_t>> ArchiveReads::frame_captured_at(vesk_types::FrameId frame) {
  auto at = VESK_TRY(connection().one<std::int64_t>("SELECT captured_at_ms FROM frames WHERE id = ?1", frame.value));
  return at;
}

Result<std::unordered_map<vesk_types::FrameId, std::int64_t>> ArchiveReads::frames_captured_at(
    std::span<const vesk_types::FrameId> frames) {
  std::unordered_map<vesk_types::FrameId, std::int64_t> times;
  if (frames.empty()) return times;
  // One bound JSON array however many frames: the statement text stays the same and cached.
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT id, captured_at_ms FROM frames WHERE id IN (SELECT value FROM json_each(?1))"));
  VESK_TRY(stmt.bind_all(knowledge::detail::id_json(frames)));
  VESK_TRY(stmt.each([&times](const vesk_sqlite::Statement& row) {
    times.emplace(vesk_types::FrameId{row.column_int64(0)}, row.column_int64(1));
  }));
  return times;
}

Result<std::optional<vesk_types::Provenance>> ArchiveReads::frame_provenance(vesk_types::FrameId frame) {
  using Row = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
                         std::optional<std::string>, std::string>;
  auto row = VESK_TRY(connection().one<Row>(
      "SELECT app_bundle_id, app_name, window_title, document_url, trigger_kind FROM frames WHERE id = ?1",
      frame.value));
  if (!row) return std::optional<vesk_types::Provenance>{};
  auto& [bundle, name, title, url, trigger] = *row;
  // The column's CHECK makes an unknown trigger unlikely; one from a future release reads as the
  // plainest kind rather than failing the read.
  const auto kind = vesk_types::TriggerKind::parse(trigger).value_or(vesk_types::TriggerKind::periodic_floor);
  return vesk_types::Provenance{std::move(bundle), std::move(name), std::move(title), std::move(url), kind};
}

}  // namespace vesk_store::detail
