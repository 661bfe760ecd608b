// A frame's image as redaction reads it, removing its file, and lowering the pixel counter.

#include "payload.h"

#include <cerrno>
#include <system_error>
#include <tuple>

#include "vesk_base/io_error.h"
#include "vesk_base/try.h"

namespace vesk_store::redaction_detail {

// The rel_path IS NOT NULL filter means a frame whose image reference was already cleared yields
// none. A failed query (!row) and no matching row (!*row) both give nullopt.
std::optional<Payload> read_payload(vesk_sqlite::Connection& conn, vesk_types::FrameId frame) {
  using Row = std::tuple<std::string, std::optional<std::int64_t>, std::int64_t>;
  auto row = conn.one<Row>("SELECT rel_path, bytes, segment_id FROM frames WHERE id = ?1 AND rel_path IS NOT NULL",
                           frame.value);
  if (!row || !*row) return std::nullopt;
  auto& [rel_path, bytes, segment_id] = **row;
  return Payload{std::move(rel_path), bytes.value_or(0), segment_id};
}

// The stored relative path is joined under frames_dir.
Result<void> remove_payload_file(const std::filesystem::path& frames_dir, const Payload& payload,
                                 redact::RedactOutcome& outcome) {
  const auto path = frames_dir / payload.rel_path;
  std::error_code ec;
  const bool removed = std::filesystem::remove(path, ec);
  if (ec) {
    // A missing file returns success but leaves file_removed and bytes_freed unset.
    if (ec == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(Error(vesk_base::IoError::from_errno(ec.value(), path.string())));
  }
  if (removed) {
    outcome.file_removed = 1;
    // A negative recorded size is reported as 0 bytes freed.
    outcome.bytes_freed = payload.bytes > 0 ? static_cast<std::uint64_t>(payload.bytes) : 0;
  }
  return {};
}

// Only the pixel_bytes_on_disk row is updated. For example, a value of 100 lowered by 150 becomes
// 0; if that row is absent, nothing changes.
Result<void> lower_pixel_counter(vesk_sqlite::Connection& conn, std::int64_t bytes) {
  VESK_TRY(
      conn.execute("UPDATE store_counters SET value = max(value - ?1, 0) WHERE key = 'pixel_bytes_on_disk'", bytes));
  return {};
}

}  // namespace vesk_store::redaction_detail
