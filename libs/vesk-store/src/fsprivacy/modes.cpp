#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal.h"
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
  if (auto c = c_path(dir); !c) return std::unexpected(std::move(c.error()));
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
  auto c = internal::c_path(dir);
  if (!c) return std::unexpected(std::move(c.error()));
  if (auto made = internal::make_private_dirs(dir); !made) return made;
  return internal::tighten(*c, true);
}

Result<void> write_private_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  auto c = internal::c_path(path);
  if (!c) return std::unexpected(std::move(c.error()));
  if (path.has_parent_path()) {
    if (auto made = internal::make_private_dirs(path.parent_path()); !made) return made;
  }
  const int fd = ::open(c->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(internal::io_error(errno, *c));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // An older file of the same name may have been looser.
  if (::fchmod(fd, 0600) != 0) return std::unexpected(internal::io_error(errno, *c));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(internal::io_error(errno, *c));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace vesk_store::fsprivacy
