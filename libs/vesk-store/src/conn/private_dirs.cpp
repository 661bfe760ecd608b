#include "conn/private_dirs.h"

#include <cerrno>

#include <sys/stat.h>

namespace vesk_store::conn::detail {

namespace {

bool is_dir(const std::filesystem::path& dir) {
  struct stat st{};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Result<void> create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty() || is_dir(dir)) return {};
  // Parents first, so every directory this call makes gets the private mode.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto r = create_private_dirs(dir.parent_path()); !r) return r;
  }
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  int err = errno;
  // Lost a race with another creator, or "dir/." style names: fine when it is a directory now.
  if (err == EEXIST && is_dir(dir)) return {};
  return std::unexpected(vesk_base::IoError::from_errno(err == EEXIST ? ENOTDIR : err, dir.string()));
}

}  // namespace vesk_store::conn::detail
