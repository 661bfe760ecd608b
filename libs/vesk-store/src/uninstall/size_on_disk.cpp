// The apparent size of what an uninstall would remove.

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "vesk_store/uninstall.h"

namespace vesk_store::uninstall {

namespace fs = std::filesystem;

std::uint64_t size_on_disk(const fs::path& path) {
  std::error_code ec;
  const fs::file_status followed = fs::status(path, ec);
  if (!ec && fs::is_regular_file(followed)) {
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
  }
  // Not descending through links keeps a link cycle from recursing without end, and matches the
  // removal, which takes a link and leaves what it points at.
  const fs::file_status own = fs::symlink_status(path, ec);
  if (ec || fs::is_symlink(own) || !fs::is_directory(own)) return 0;

  std::uint64_t total = 0;
  fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    total += size_on_disk(it->path());
  }
  return total;
}

}  // namespace vesk_store::uninstall
