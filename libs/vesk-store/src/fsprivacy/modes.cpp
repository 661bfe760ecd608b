// Owner-only modes: tightening, private directories, and whole-file writes of private files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal.h"
#include "vesk_base/replace_file.h"
#include "vesk_base/try.h"
#include "vesk_base/unique_fd.h"
#include "vesk_store/fsprivacy.h"

namespace vesk_store::fsprivacy {

namespace internal {

Result<void> chmod_retrying(const std::string& path, unsigned mode) {
  while (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    if (errno != EINTR) return std::unexpected(io_error(errno, path));
  }
  return {};
}

Result<void> tighten(const std::string& path, bool directory) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(io_error(errno, path));
  if (S_ISLNK(st.st_mode)) return {};
  if ((st.st_mode & 077) == 0) return {};
  return chmod_retrying(path, directory ? 0700u : 0600u);
}

Result<void> make_private_dirs(const std::filesystem::path& dir) {
  VESK_TRY(c_path(dir));
  // Walk down from the root so that every directory this call creates is born 0700.
  std::filesystem::path built;
  for (const auto& part : dir) {
    built /= part;
    if (part.empty() || part == built.root_path() || part == "/") continue;
    struct stat existing{};
    if (::stat(built.c_str(), &existing) == 0) continue;
    if (::mkdir(built.c_str(), 0700) == 0) continue;
    const int err = errno;
    if (err != EEXIST) return std::unexpected(io_error(err, built.string()));
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(io_error(errno, dir.string()));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(io_error(ENOTDIR, dir.string()));
  return {};
}

}  // namespace internal

Result<void> harden_private_dir(const std::filesystem::path& dir) {
  const std::string c = VESK_TRY(internal::c_path(dir));
  VESK_TRY(internal::make_private_dirs(dir));
  return internal::tighten(c, true);
}

Result<void> write_private_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  const std::string c = VESK_TRY(internal::c_path(path));
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (path.has_parent_path()) VESK_TRY(internal::make_private_dirs(dir));
  const vesk_base::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return std::unexpected(internal::io_error(errno, dir.string()));

  const std::string name = path.filename().string();
  // A link planted where the file goes is refused, neither written through nor replaced.
  struct stat st{};
  if (::fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return std::unexpected(internal::io_error(ELOOP, c));
  }
  // Whole or not at all: a full disk must not leave a cut image under the final name.
  VESK_TRY(vesk_base::replace_private_file(dir_fd.get(), name, bytes, dir));
  return {};
}

}  // namespace vesk_store::fsprivacy
