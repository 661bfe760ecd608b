// The archive's size in rows, for the daemon's growth report.

#include "vesk_base/try.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<archive::GrowthCounts> ArchiveReads::growth_counts() {
  auto& conn = connection();
  // The distinct texts are counted off the index ordered by text_id, one step per entry:
  // COUNT(DISTINCT) would copy every id into a temporary b-tree instead.
  auto stmt = VESK_TRY(conn.prepared("SELECT (SELECT COUNT(*) FROM frames), (SELECT COUNT(*) FROM frame_text), "
                                     "(SELECT COUNT(*) FROM (SELECT DISTINCT text_id FROM frame_text))"));
  VESK_TRY(stmt.step());
  archive::GrowthCounts counts{
      .frames = stmt.column_int64(0), .text_rows = stmt.column_int64(1), .distinct_texts = stmt.column_int64(2)};
  stmt.reset();
  return counts;
}

}  // namespace vesk_store::detail
