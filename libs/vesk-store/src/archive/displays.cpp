// Filing a display, or refreshing the row of the same UUID.

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::int64_t> ArchiveWrites::upsert_display(const archive::DisplayInfo& info, std::int64_t now_ms) {
  auto& conn = connection();
  // A display keeps the built-in flag and first-seen time of its first sighting.
  VESK_TRY(conn.execute(
      "INSERT INTO displays (display_uuid, cg_display_id, label, width_px, height_px, scale_factor, is_builtin, "
      "first_seen_ms, last_seen_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8) "
      "ON CONFLICT(display_uuid) DO UPDATE SET cg_display_id = excluded.cg_display_id, label = excluded.label, "
      "width_px = excluded.width_px, height_px = excluded.height_px, scale_factor = excluded.scale_factor, "
      "last_seen_ms = excluded.last_seen_ms",
      info.display_uuid, info.cg_display_id, info.label, info.width_px, info.height_px, info.scale_factor,
      info.is_builtin, now_ms));
  auto id = VESK_TRY(conn.one<std::int64_t>("SELECT id FROM displays WHERE display_uuid = ?1", info.display_uuid));
  if (!id) {
    // Only possible if the row vanished between the two statements.
    return std::unexpected(vesk_sqlite::Error{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "the display row was not found after it was written"});
  }
  return *id;
}

}  // namespace vesk_store::detail
