#pragma once
// The handles of the main database user.db: its path, the frames directory beside it, and one
// keyed connection. StoreReader, the serving and read-only handle, has the read methods only, so
// a write through it does not compile; Store, the one writer, has the reads and the writes.
//
// One thread uses a handle at a time; moving it between threads is fine. Nothing is cached: each
// method runs its statements when called. The value types the methods take and give are in the
// family's own headers (vesk_store/archive.h, vesk_store/knowledge/node.h, ...).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "vesk_sqlite/connection.h"
#include "vesk_sqlite/transaction.h"
#include "vesk_store/error.h"
#include "vesk_store/methods/archive.h"
#include "vesk_store/methods/blocklist.h"
#include "vesk_store/methods/config.h"
#include "vesk_store/methods/embeddings.h"
#include "vesk_store/methods/feedback.h"
#include "vesk_store/methods/forget.h"
#include "vesk_store/methods/interjections.h"
#include "vesk_store/methods/knowledge.h"
#include "vesk_store/methods/merges.h"
#include "vesk_store/methods/open_items.h"
#include "vesk_store/methods/profiles.h"
#include "vesk_store/methods/redaction.h"
#include "vesk_store/methods/relations.h"
#include "vesk_store/methods/retention.h"
#include "vesk_store/methods/semantic.h"
#include "vesk_store/methods/sessions.h"

namespace vesk_store {

namespace key {
class SqlKey;
}
namespace detail {
struct HandleAccess;
}
namespace testing {
struct ConnectionAccess;
}

// The methods of each family of tables are declared in vesk_store/methods/<family>.h and
// implemented under src/<family>/; the handles inherit them so that callers write
// store.method(...).
class StoreReader : public detail::ArchiveReads,
                    public detail::BlocklistReads,
                    public detail::ConfigReads,
                    public detail::EmbeddingsReads,
                    public detail::FeedbackReads,
                    public detail::ForgetReads,
                    public detail::InterjectionsReads,
                    public detail::KnowledgeReads,
                    public detail::MergesReads,
                    public detail::OpenItemsReads,
                    public detail::ProfilesReads,
                    public detail::RelationsReads,
                    public detail::RetentionReads,
                    public detail::SemanticReads,
                    public detail::SessionsReads {
 public:
  // The data directory joined with user.db.
  static Result<std::filesystem::path> default_path();

  // user.db in the data directory as the serving reader (the writer's page cache, for the
  // long-lived handle) or as a read-only reader; neither runs the schema ladder.
  static Result<StoreReader> open_serving_default(const key::SqlKey& key);
  static Result<StoreReader> open_readonly_default(const key::SqlKey& key);

  // The same two at an explicit path.
  static Result<StoreReader> open_serving(const std::filesystem::path& path, const key::SqlKey& key);
  static Result<StoreReader> open_readonly(const std::filesystem::path& path, const key::SqlKey& key);

  StoreReader(StoreReader&&) noexcept = default;
  StoreReader& operator=(StoreReader&&) noexcept = default;
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;
  ~StoreReader() = default;

  const std::filesystem::path& path() const noexcept { return path_; }

  // One snapshot for a series of reads, which then also share one read lock of the log instead of
  // taking it per statement: a deferred transaction that the guard's commit() ends (dropped, it
  // rolls back). None when the handle is already inside a transaction, whose snapshot holds.
  Result<std::optional<vesk_sqlite::Transaction>> read_snapshot();

  // Where frame images live: frames.noindex beside the database file. Only recorded here.
  const std::filesystem::path& frames_dir() const noexcept { return frames_dir_; }

 private:
  friend class Store;
  // The families' own way to the connection (src/methods/handle_access.h).
  friend struct detail::HandleAccess;
  // Tests' and benchmarks' way to plain SQL (vesk_store/testing.h).
  friend struct testing::ConnectionAccess;

  StoreReader(std::filesystem::path path, vesk_sqlite::Connection conn);

  std::filesystem::path path_;
  std::filesystem::path frames_dir_;
  vesk_sqlite::Connection conn_;
};

// The one writer: every read of StoreReader and the write halves of the families.
class Store : public StoreReader,
              public detail::ArchiveWrites,
              public detail::BlocklistWrites,
              public detail::ConfigWrites,
              public detail::EmbeddingsWrites,
              public detail::FeedbackWrites,
              public detail::ForgetWrites,
              public detail::InterjectionsWrites,
              public detail::KnowledgeWrites,
              public detail::MergesWrites,
              public detail::OpenItemsWrites,
              public detail::ProfilesWrites,
              public detail::RedactionWrites,
              public detail::RelationsWrites,
              public detail::RetentionWrites,
              public detail::SemanticWrites,
              public detail::SessionsWrites {
 public:
  // user.db in the data directory as the writer; the schema ladder is run with now_ms.
  static Result<Store> open_default(const key::SqlKey& key, std::int64_t now_ms);
  // The same at an explicit path.
  static Result<Store> open(const std::filesystem::path& path, const key::SqlKey& key, std::int64_t now_ms);

  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() = default;

  // For the writer's periodic collection: copies the WAL's pages into the database file without
  // waiting for readers and, once the WAL has grown past the journal size limit, waits out the
  // busy time-out for readers and truncates it. A failure (an I/O error on the database file) is
  // logged and returned; readers that still hold part of the WAL are logged and are no failure.
  Result<void> checkpoint();

 private:
  // Benchmarks' way to a writer over a connection they opened themselves (vesk_store/testing.h).
  friend struct testing::ConnectionAccess;

  Store(std::filesystem::path path, vesk_sqlite::Connection conn);
};

}  // namespace vesk_store
