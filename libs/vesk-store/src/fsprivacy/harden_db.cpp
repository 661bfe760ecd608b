// harden_db: the database file and its WAL companions excluded from backups and made owner-only.
#include <sys/stat.h>

#include "internal.h"
#include "vesk_base/try.h"
#include "vesk_store/fsprivacy.h"

namespace vesk_store::fsprivacy {

namespace {

Result<void> harden_file(const std::string& path) {
  VESK_TRY(internal::set_false_attribute(path, backup_attribute));
  return internal::tighten(path, false);
}

}  // namespace

Result<void> harden_db(const std::filesystem::path& db_path) {
  const std::string c = VESK_TRY(internal::c_path(db_path));
  VESK_TRY(harden_file(c));
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string companion = c + suffix;
    struct stat st{};
    if (::stat(companion.c_str(), &st) != 0) continue;
    VESK_TRY(harden_file(companion));
  }
  // The directory that holds the database holds the unencrypted frames too.
  const auto parent = db_path.parent_path();
  if (!parent.empty()) return internal::tighten(parent.string(), true);
  return {};
}

}  // namespace vesk_store::fsprivacy
