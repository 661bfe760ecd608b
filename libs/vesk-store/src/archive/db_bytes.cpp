#include <sqlite3.h>

#include <charconv>

#include "vesk_base/unicode.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// A pragma's single integer; a text value is trimmed and parsed, and reads as 0 when it is no number.
Result<std::int64_t> pragma_integer(vesk_base::sqlite::Connection& conn, std::string_view sql) {
  auto stmt = conn.prepared(sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  auto step = stmt->step();
  if (!step) return std::unexpected(std::move(step.error()));
  if (*step != vesk_base::sqlite::Step::row) return 0;
  std::int64_t value = 0;
  if (stmt->column_type(0) == SQLITE_TEXT) {
    const std::string_view text = vesk_base::unicode::trim(stmt->column_text_view(0));
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) value = 0;
  } else {
    value = stmt->column_int64(0);
  }
  stmt->reset();
  return value;
}

}  // namespace

Result<std::int64_t> ArchiveReads::db_bytes() {
  auto& conn = connection();
  auto pages = pragma_integer(conn, "PRAGMA main.page_count");
  if (!pages) return std::unexpected(std::move(pages.error()));
  auto page_size = pragma_integer(conn, "PRAGMA main.page_size");
  if (!page_size) return std::unexpected(std::move(page_size.error()));
  return *pages * *page_size;
}

}  // namespace vesk_store::detail
