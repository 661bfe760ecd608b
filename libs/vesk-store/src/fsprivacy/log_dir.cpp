#include <sys/stat.h>

#include <system_error>

#include "internal.h"
#include "vesk_store/fsprivacy.h"

namespace vesk_store::fsprivacy {

Result<void> harden_log_dir(const std::filesystem::path& log_dir) {
  auto c = internal::c_path(log_dir);
  if (!c) return std::unexpected(std::move(c.error()));
  struct stat st{};
  if (::stat(c->c_str(), &st) != 0) return {};  // not there yet: nothing to harden
  if (auto r = internal::set_false_attribute(*c, backup_attribute); !r) return r;

  std::error_code ec;
  std::filesystem::directory_iterator it(log_dir, ec), end;
  if (ec) return std::unexpected(internal::io_error(ec.value(), *c));
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec) || status_ec) continue;  // follows links; subdirectories stay
    const auto file = it->path().string();
    if (auto r = internal::set_false_attribute(file, backup_attribute); !r) return r;
    if (auto r = internal::chmod_retrying(file, 0600); !r) return r;
  }
  return {};
}

}  // namespace vesk_store::fsprivacy
