// The exclusion attributes, and the once-only note for file systems that have none.
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>

#include "internal.h"
#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_store/fsprivacy.h"

namespace vesk_store::fsprivacy {

namespace {
// Process-wide and atomic, so across all threads the missing-attribute note is logged at most once
// until the flag is reset.
std::atomic<bool> unsupported_noted{false};
}

namespace detail {
// Clears the flag, so the next ENOTSUP is logged again.
void reset_unsupported_note() noexcept { unsupported_noted.store(false); }
}  // namespace detail

namespace internal {

Error io_error(int err, std::string_view context) { return Error(vesk_base::IoError::from_errno(err, context)); }

Result<std::string> c_path(const std::filesystem::path& path) {
  const auto& native = path.native();
  // An embedded NUL would silently cut the path short once it is handed to a C call such as
  // setxattr or chmod, so such a path is refused up front.
  if (native.find('\0') != std::string::npos) {
    return std::unexpected(Error(vesk_base::IoError{std::errc::invalid_argument, "path contains a NUL byte"}));
  }
  return native;
}

Result<void> set_false_attribute(const std::string& path, std::string_view name) {
  const std::string attr(name);
  // Flags 0 create the attribute or replace an existing value.
  if (::setxattr(path.c_str(), attr.c_str(), attribute_value.data(), attribute_value.size(), 0) == 0) return {};
  // errno is captured at once, before logging or any other call can overwrite it.
  const int err = errno;
  if (err == ENOTSUP) {
    // exchange returns the previous value, so only the first caller to see ENOTSUP logs.
    if (!unsupported_noted.exchange(true)) {
      vesk_base::log::info("file system has no user extended attributes; backup and index exclusion skipped",
                           {{"path", path}});
    }
    return {};
  }
  return std::unexpected(io_error(err, path));
}

}  // namespace internal

// Fails only on a NUL in the path or a setxattr error other than ENOTSUP.
Result<void> exclude_from_backup(const std::filesystem::path& path) {
  const std::string c = VESK_TRY(internal::c_path(path));
  return internal::set_false_attribute(c, backup_attribute);
}

}  // namespace vesk_store::fsprivacy
