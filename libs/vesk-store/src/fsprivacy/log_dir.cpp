// harden_log_dir: the log folder and its files excluded from backups and made owner-only.
#include <sys/stat.h>

#include <system_error>

#include "internal.h"
#include "vesk_base/try.h"
#include "vesk_store/fsprivacy.h"

namespace vesk_store::fsprivacy {

Result<void> harden_log_dir(const std::filesystem::path& log_dir) {
  const std::string c = VESK_TRY(internal::c_path(log_dir));
  struct stat st{};
  if (::stat(c.c_str(), &st) != 0) return {};  // not there yet: nothing to harden
  VESK_TRY(internal::set_false_attribute(c, backup_attribute));

  std::error_code ec;
  std::filesystem::directory_iterator it(log_dir, ec), end;
  if (ec) return std::unexpected(internal::io_error(ec.value(), c));
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec) || status_ec) continue;  // follows links; subdirectories stay
    const auto file = it->path().string();
    VESK_TRY(internal::set_false_attribute(file, backup_attribute));
    VESK_TRY(internal::chmod_retrying(file, 0600));
  }
  return {};
}

}  // namespace vesk_store::fsprivacy
