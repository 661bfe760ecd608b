// The file store: one private file per item, replaced whole.
#include "vesk_platform/keychain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "vesk_base/io_error.h"
#include "vesk_base/replace_file.h"
#include "vesk_base/try.h"
#include "vesk_base/unique_fd.h"

namespace vesk_platform::keychain {
namespace {

namespace fs = std::filesystem;

using vesk_base::UniqueFd;

// Every file-store I/O failure is reported as status::io with the IoError's message.
std::unexpected<Failure> io_failure(vesk_base::IoError error) {
  return std::unexpected(Failure{status::io, std::move(error.message)});
}

std::unexpected<Failure> io_failure(const fs::path& path, int err) {
  return io_failure(vesk_base::IoError::from_errno(err, path.string()));
}

// Two lowercase digits per byte, high half first, so "ab" gives "6162". The output holds only hex
// digits, so no slash or dot from the input can reach the file name.
std::string hex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

// NAME_MAX leaves room for the temporary file's prefix and suffix.
constexpr std::size_t kMaxNameBytes = 200;

// A name is twice the length of service plus account, plus six bytes for "_" and ".item". So the
// two texts together may hold at most 97 bytes before status::param is returned.
Result<std::string> checked_name(std::string_view service, std::string_view account) {
  std::string name = FileKeychain::item_file_name(service, account);
  if (name.size() > kMaxNameBytes)
    return std::unexpected(Failure{status::param, "the service and account are too long for the file store"});
  return name;
}

// Opens the directory, creating it (0700) when `create` is set. Gives an empty descriptor with
// ENOENT in `err` when it does not exist and may not be created.
UniqueFd open_directory(const fs::path& dir, bool create, int& err) {
  err = 0;
  if (create) {
    std::error_code ec;
    // Errors from creating the parents are ignored here; a real problem then shows up when mkdir
    // fails.
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    // EEXIST is accepted so an existing directory is reused; its mode is corrected below once it
    // is open.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      err = errno;
      return UniqueFd{};
    }
  }
  // O_DIRECTORY makes the open fail when the path is not a directory, and that errno is handed
  // back in `err`.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    err = errno;
    return fd;
  }
  if (create) {
    // Keep the directory private even when it existed before with a wider mode.
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
      err = errno;
      return UniqueFd{};
    }
    // The mode is changed through the open descriptor, so it applies to the directory that was
    // actually opened.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
      err = errno;
      return UniqueFd{};
    }
  }
  return fd;
}

}  // namespace

FileKeychain::FileKeychain(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::string FileKeychain::item_file_name(std::string_view service, std::string_view account) {
  return hex(service) + "_" + hex(account) + ".item";
}

// A missing directory and a missing file both answer item_not_found, so reading before any write
// looks like an empty store.
Result<std::vector<std::uint8_t>> FileKeychain::read(std::string_view service, std::string_view account) {
  const std::string name = VESK_TRY(checked_name(service, account));
  const fs::path path = directory_ / name;

  int err = 0;
  const UniqueFd dir = open_directory(directory_, false, err);
  if (!dir) {
    if (err == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(directory_, err);
  }
  // Opening relative to the directory descriptor with O_NOFOLLOW refuses a symbolic link in the
  // item's place; that error is reported as an I/O failure.
  const UniqueFd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) {
    if (errno == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(path, errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return io_failure(path, errno);
  if (!S_ISREG(st.st_mode)) return io_failure(path, EINVAL);
  // The size is checked before reading and again in the loop, because the file can grow after
  // fstat.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxItemBytes) return io_failure(path, EFBIG);

  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_failure(path, errno);
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > kMaxItemBytes) return io_failure(path, EFBIG);
    data.insert(data.end(), buf, buf + n);
  }
  // Clears the stack buffer so the item's bytes do not stay behind in it after returning.
  std::memset(buf, 0, sizeof buf);
  return data;
}

Result<void> FileKeychain::write(std::string_view service, std::string_view account,
                                 std::span<const std::uint8_t> data) {
  const std::string name = VESK_TRY(checked_name(service, account));
  int err = 0;
  // Unlike read and remove, write creates the directory and tightens its mode to 0700.
  const UniqueFd dir = open_directory(directory_, true, err);
  if (!dir) return io_failure(directory_, err);
  if (auto r = vesk_base::replace_private_file(dir.get(), name, std::as_bytes(data), directory_); !r) {
    return io_failure(std::move(r.error()));
  }
  return {};
}

Result<void> FileKeychain::remove(std::string_view service, std::string_view account) {
  const std::string name = VESK_TRY(checked_name(service, account));

  int err = 0;
  const UniqueFd dir = open_directory(directory_, false, err);
  if (!dir) {
    if (err == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(directory_, err);
  }
  // Unlinks relative to the opened directory; a file already gone answers item_not_found.
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
    if (errno == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(directory_ / name, errno);
  }
  // Syncs the directory so the removal is stored durably before success is reported.
  if (::fsync(dir.get()) != 0) return io_failure(directory_, errno);
  return {};
}

}  // namespace vesk_platform::keychain
