#pragma once
// Opening the encrypted databases: keying a connection, proving the key against the file, and the
// settings of the three kinds of connection (writer, serving reader, read-only reader).

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/key.h"

namespace vesk_store::conn {

using vesk_sqlite::Connection;

// The one writer of a database. Creates the missing parent directories (mode 0700) first.
Result<Connection> open_writer(const std::filesystem::path& path, const key::SqlKey& key);
// A read-only connection with a 16 MiB page cache; never creates anything.
Result<Connection> open_reader(const std::filesystem::path& path, const key::SqlKey& key);
// open_reader with the writer's 64 MiB page cache, for the long-lived serving handle.
Result<Connection> open_serving_reader(const std::filesystem::path& path, const key::SqlKey& key);

// Keys the connection with the raw key, sets the cipher settings and proves the key by reading
// the schema. A failed proof is NotEncryptedOrWrongKey naming `path` (used for nothing else).
Result<void> key_and_verify(Connection& conn, const key::SqlKey& key, const std::filesystem::path& path);
// The settings every kind of connection shares.
Result<void> common_pragmas(Connection& conn);

// The SQLite version floor applied to a version text such as "3.51.3": SqliteTooOld when the
// library predates what the schema needs.
Result<void> check_version_floor(std::string_view version);

}  // namespace vesk_store::conn
