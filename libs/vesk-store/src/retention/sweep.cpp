// The start-up sweep of image files that no frame row names.

#include <sqlite3.h>

#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_store/fsprivacy.h"
#include "vesk_store/retention.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// Paths compared component by component: the lexically normal form makes "a//b" and "a/./b" equal.
std::string key_of(const std::filesystem::path& path) { return path.lexically_normal().string(); }

// Regular files under dir, depth-first with a stack (the newest directory found is read next).
// Unreadable directories and entries are skipped; links are neither followed nor collected.
std::vector<std::filesystem::path> files_under(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> stack{dir};
  while (!stack.empty()) {
    const auto current = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    std::filesystem::directory_iterator it(current, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code status_ec;
      const auto status = it->symlink_status(status_ec);
      if (status_ec) continue;
      if (std::filesystem::is_directory(status)) {
        stack.push_back(it->path());
      } else if (std::filesystem::is_regular_file(status)) {
        files.push_back(it->path());
      }
    }
  }
  return files;
}

}  // namespace

Result<retention::SweepResult> RetentionWrites::sweep_orphan_files() {
  auto& store = self();
  const auto& dir = store.frames_dir();
  std::error_code ec;
  const auto dir_status = std::filesystem::status(dir, ec);
  if (ec || !std::filesystem::exists(dir_status)) return retention::SweepResult{};

  std::unordered_set<std::string> live;
  auto stmt = VESK_TRY(connection().prepared("SELECT rel_path FROM frames WHERE rel_path IS NOT NULL"));
  VESK_TRY(stmt.bind_all());
  VESK_TRY(stmt.each([&](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) == SQLITE_TEXT) live.insert(key_of(dir / row.column_text(0)));
  }));

  retention::SweepResult result;
  for (const auto& file : files_under(dir)) {
    if (file.filename() == fsprivacy::never_index_marker) continue;
    if (live.contains(key_of(file))) continue;
    std::error_code size_ec;
    const auto size = std::filesystem::file_size(file, size_ec);
    std::error_code remove_ec;
    if (!std::filesystem::remove(file, remove_ec) || remove_ec) continue;
    ++result.files_removed;
    if (!size_ec) result.bytes_freed += static_cast<std::int64_t>(size);
  }

  if (result.files_removed > 0) {
    vesk_base::log::warn("reclaimed orphaned frame payloads", {{"target", "vesk_store::redact"},
                                                                {"removed", std::to_string(result.files_removed)},
                                                                {"freed", std::to_string(result.bytes_freed)}});
  }
  return result;
}

}  // namespace vesk_store::detail
