#pragma once
// The handle of the main database user.db: its path, the frames directory beside it, and one
// keyed connection. Every store operation is a method running on that connection.
//
// One thread uses a Store at a time; moving it between threads is fine. Nothing is cached: each
// method runs its statements when called.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_base/sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/key.h"
#include "vesk_store/methods/archive.h"
#include "vesk_store/methods/blocklist.h"
#include "vesk_store/methods/knowledge.h"
#include "vesk_store/methods/semantic.h"
#include "vesk_store/methods/feedback.h"
#include "vesk_store/methods/profiles.h"
#include "vesk_store/methods/relations.h"
#include "vesk_store/methods/merges.h"
#include "vesk_store/methods/embeddings.h"
#include "vesk_store/methods/interjections.h"
#include "vesk_store/methods/open_items.h"
#include "vesk_store/methods/redaction.h"
#include "vesk_store/methods/retention.h"
#include "vesk_store/methods/sessions.h"
#include "vesk_store/methods/forget.h"

namespace vesk_store {

// The methods of each family of tables are declared in vesk_store/methods/<family>.h and
// implemented under src/<family>/; Store inherits them so that callers write store.method(...).
class Store : public detail::ArchiveMethods,
              public detail::BlocklistMethods,
              public detail::KnowledgeMethods,
              public detail::SemanticMethods,
              public detail::FeedbackMethods,
              public detail::ProfilesMethods,
              public detail::RelationsMethods,
              public detail::MergesMethods,
              public detail::EmbeddingsMethods,
              public detail::InterjectionsMethods,
              public detail::OpenItemsMethods,
              public detail::RedactionMethods,
              public detail::RetentionMethods,
              public detail::SessionsMethods,
              public detail::ForgetMethods {
 public:
  // The data directory joined with user.db.
  static Result<std::filesystem::path> default_path();

  // user.db in the data directory: as the writer (the schema ladder is run with now_ms), as the
  // serving reader, or as a read-only reader (no ladder on either reader).
  static Result<Store> open_default(const key::SqlKey& key, std::int64_t now_ms);
  static Result<Store> open_serving_default(const key::SqlKey& key);
  static Result<Store> open_readonly_default(const key::SqlKey& key);

  // The same three at an explicit path.
  static Result<Store> open(const std::filesystem::path& path, const key::SqlKey& key, std::int64_t now_ms);
  static Result<Store> open_serving(const std::filesystem::path& path, const key::SqlKey& key);
  static Result<Store> open_readonly(const std::filesystem::path& path, const key::SqlKey& key);

  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() = default;

  const std::filesystem::path& path() const noexcept { return path_; }
  // Where frame images live: frames.noindex beside the database file. Only recorded here.
  const std::filesystem::path& frames_dir() const noexcept { return frames_dir_; }
  // The connection itself, for the owner's own statements.
  vesk_base::sqlite::Connection& conn() noexcept { return conn_; }

  // ---- configuration ----

  // The stored value of a key, exactly as written; none when the key has no row.
  Result<std::optional<std::string>> config_get(std::string_view key);
  // Writes the value and its time, replacing an existing row of the key.
  Result<void> config_set(std::string_view key, std::string_view value, std::int64_t now_ms);
  // Whether agent-context injection is on: off only when injection.enabled is exactly "false".
  Result<bool> injection_enabled();

  // ---- provider credentials ----

  // The trimmed secret of a service; none when there is none, it is blank, or the read fails.
  std::optional<std::string> provider_credential(std::string_view service);
  // Stores the trimmed secret, replacing the service's row; a blank secret deletes the row.
  Result<void> set_provider_credential(std::string_view service, std::string_view secret, std::int64_t now_ms);

  // ---- upkeep ----

  // For the writer's periodic collection: copies the WAL's pages into the database file without
  // waiting for readers and, once the WAL has grown past the journal size limit, waits out the
  // busy time-out for readers and truncates it. A failure (an I/O error on the database file) is
  // logged and returned; readers that still hold part of the WAL are logged and are no failure.
  Result<void> checkpoint();

 private:
  Store(std::filesystem::path path, vesk_base::sqlite::Connection conn);

  std::filesystem::path path_;
  std::filesystem::path frames_dir_;
  vesk_base::sqlite::Connection conn_;
};

}  // namespace vesk_store
