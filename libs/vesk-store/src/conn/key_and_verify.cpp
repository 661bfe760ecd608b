// Keying a connection and proving the key against the file.

#include <sqlite3.h>

#include "conn/raw_key_text.h"
#include "vesk_base/try.h"
#include "vesk_store/conn.h"

namespace vesk_store::conn {

Result<void> key_and_verify(Connection& conn, const key::SqlKey& key, const std::filesystem::path& path) {
  {
    // The same keying as the `key` pragma with this text, without the text ever becoming SQL.
    const detail::RawKeyText text(key.bytes());
    int rc = sqlite3_key_v2(conn.handle(), "main", text.data(), static_cast<int>(detail::RawKeyText::size));
    if (rc != SQLITE_OK) return std::unexpected(conn.error(rc));
  }
  // The page size must be set after the key and before the first read.
  VESK_TRY(conn.exec("PRAGMA cipher_page_size = 8192"));
  VESK_TRY(conn.exec("PRAGMA cipher_memory_security = ON"));

  // The first read decrypts page 1: a wrong key, a plain or a corrupt file all fail here. A new,
  // empty file passes and is encrypted with this key when first written.
  auto probe = conn.prepare("SELECT count(*) FROM sqlite_master");
  if (!probe) return std::unexpected(error::NotEncryptedOrWrongKey{path});
  auto step = probe->step();
  if (!step || *step != vesk_sqlite::Step::row) return std::unexpected(error::NotEncryptedOrWrongKey{path});
  (void)probe->column<std::int64_t>(0);
  return {};
}

}  // namespace vesk_store::conn
