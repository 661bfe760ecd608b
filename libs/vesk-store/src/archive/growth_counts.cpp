// The archive's size in rows, for the daemon's growth report.

#include "vesk_base/try.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<archive::GrowthCounts> ArchiveReads::growth_counts() {
  auto& conn = connection();
  archive::GrowthCounts counts;
  {
    auto stmt = VESK_TRY(conn.prepared("SELECT COUNT(*), COUNT(DISTINCT text_id) FROM frame_text"));
    VESK_TRY(stmt.step());
    counts.text_rows = stmt.column_int64(0);
    counts.distinct_texts = stmt.column_int64(1);
    stmt.reset();
  }
  auto stmt = VESK_TRY(conn.prepared("SELECT COUNT(*) FROM frames"));
  VESK_TRY(stmt.step());
  counts.frames = stmt.column_int64(0);
  stmt.reset();
  return counts;
}

}  // namespace vesk_store::detail
