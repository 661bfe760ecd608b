// The main database's size on disk, from its page count and page size.

#include <sqlite3.h>

#include <charconv>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// A pragma's single integer; a text value is trimmed and parsed, and reads as 0 when it is no number.
Result<std::int64_t> pragma_integer(vesk_sqlite::Connection& conn, std::string_view sql) {
  auto stmt = VESK_TRY(conn.prepared(sql));
  auto step = VESK_TRY(stmt.step());
  if (step != vesk_sqlite::Step::row) return 0;
  std::int64_t value = 0;
  if (stmt.column_type(0) == SQLITE_TEXT) {
    const std::string_view text = vesk_base::unicode::trim(stmt.column_text_view(0));
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) value = 0;
  } else {
    value = stmt.column_int64(0);
  }
  stmt.reset();
  return value;
}

}  // namespace

Result<std::int64_t> ArchiveReads::db_bytes() {
  auto& conn = connection();
  auto pages = VESK_TRY(pragma_integer(conn, "PRAGMA main.page_count"));
  auto page_size = VESK_TRY(pragma_integer(conn, "PRAGMA main.page_size"));
  return pages * page_size;
}

}  // namespace vesk_store::detail
