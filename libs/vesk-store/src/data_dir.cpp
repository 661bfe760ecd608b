#include "vesk_store/data_dir.h"

#include <sys/stat.h>

#include <cstdlib>

namespace vesk_store {
namespace {

bool exists_following_links(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

Result<std::filesystem::path> app_data_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr)
    return std::unexpected(Error(vesk_base::IoError{std::errc::no_such_file_or_directory, "HOME is not set"}));
  // An empty HOME is used as it is: the paths become relative.
  const std::filesystem::path base = std::filesystem::path(home) / "Library" / "Application Support";
  auto current = base / "vesk";
  if (exists_following_links(current)) return current;
  auto earlier = base / "qiv";
  if (exists_following_links(earlier)) return earlier;
  return current;
}

}  // namespace vesk_store
