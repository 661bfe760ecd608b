#include <sys/stat.h>

#include "internal.h"
#include "vesk_store/fsprivacy.h"

namespace vesk_store::fsprivacy {

namespace {

Result<void> harden_file(const std::string& path) {
  if (auto r = internal::set_false_attribute(path, backup_attribute); !r) return r;
  return internal::tighten(path, false);
}

}  // namespace

Result<void> harden_db(const std::filesystem::path& db_path) {
  auto c = internal::c_path(db_path);
  if (!c) return std::unexpected(std::move(c.error()));
  if (auto r = harden_file(*c); !r) return r;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string companion = *c + suffix;
    struct stat st{};
    if (::stat(companion.c_str(), &st) != 0) continue;
    if (auto r = harden_file(companion); !r) return r;
  }
  // The directory that holds the database holds the unencrypted frames too.
  const auto parent = db_path.parent_path();
  if (!parent.empty()) return internal::tighten(parent.string(), true);
  return {};
}

}  // namespace vesk_store::fsprivacy
