#include "vesk_platform/keychain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace vesk_platform::keychain {
namespace {

namespace fs = std::filesystem;

// An owned descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes now and reports the close's own failure (a delayed write error shows up here).
  int close() noexcept {
    int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::unexpected<Failure> io_failure(const fs::path& path, int err) {
  return std::unexpected(
      Failure{status::io, fmt::format("{}: {}", path.string(), std::system_category().message(err))});
}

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

Result<std::string> checked_name(std::string_view service, std::string_view account) {
  std::string name = FileKeychain::item_file_name(service, account);
  if (name.size() > kMaxNameBytes)
    return std::unexpected(Failure{status::param, "the service and account are too long for the file store"});
  return name;
}

int write_all(int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Opens the directory, creating it (0700) when `create` is set. Gives an empty Fd with ENOENT
// in `err` when it does not exist and may not be created.
Fd open_directory(const fs::path& dir, bool create, int& err) {
  err = 0;
  if (create) {
    std::error_code ec;
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      err = errno;
      return Fd{};
    }
  }
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    err = errno;
    return fd;
  }
  if (create) {
    // Keep the directory private even when it existed before with a wider mode.
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
      err = errno;
      return Fd{};
    }
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
      err = errno;
      return Fd{};
    }
  }
  return fd;
}

}  // namespace

FileKeychain::FileKeychain(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::string FileKeychain::item_file_name(std::string_view service, std::string_view account) {
  return hex(service) + "_" + hex(account) + ".item";
}

Result<std::vector<std::uint8_t>> FileKeychain::read(std::string_view service, std::string_view account) {
  auto name = checked_name(service, account);
  if (!name) return std::unexpected(name.error());
  const fs::path path = directory_ / *name;

  int err = 0;
  Fd dir = open_directory(directory_, false, err);
  if (!dir) {
    if (err == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(directory_, err);
  }
  Fd fd(::openat(dir.get(), name->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) {
    if (errno == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(path, errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return io_failure(path, errno);
  if (!S_ISREG(st.st_mode)) return io_failure(path, EINVAL);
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
  std::memset(buf, 0, sizeof buf);
  return data;
}

Result<void> FileKeychain::write(std::string_view service, std::string_view account,
                                 std::span<const std::uint8_t> data) {
  auto name = checked_name(service, account);
  if (!name) return std::unexpected(name.error());

  int err = 0;
  Fd dir = open_directory(directory_, true, err);
  if (!dir) return io_failure(directory_, err);

  static std::atomic<unsigned> counter{0};
  const std::string temp = fmt::format(".{}.{}.{}.tmp", *name, ::getpid(), counter.fetch_add(1));
  Fd fd(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return io_failure(directory_ / temp, errno);

  auto fail = [&](int e) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return io_failure(directory_ / *name, e);
  };
  if (int e = write_all(fd.get(), data)) return fail(e);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (int e = fd.close()) return fail(e);
  if (::renameat(dir.get(), temp.c_str(), dir.get(), name->c_str()) != 0) return fail(errno);
  // Make the rename itself durable.
  if (::fsync(dir.get()) != 0) return io_failure(directory_, errno);
  return {};
}

Result<void> FileKeychain::remove(std::string_view service, std::string_view account) {
  auto name = checked_name(service, account);
  if (!name) return std::unexpected(name.error());

  int err = 0;
  Fd dir = open_directory(directory_, false, err);
  if (!dir) {
    if (err == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(directory_, err);
  }
  if (::unlinkat(dir.get(), name->c_str(), 0) != 0) {
    if (errno == ENOENT) return std::unexpected(Failure{status::item_not_found, status_text(status::item_not_found)});
    return io_failure(directory_ / *name, errno);
  }
  if (::fsync(dir.get()) != 0) return io_failure(directory_, errno);
  return {};
}

}  // namespace vesk_platform::keychain
