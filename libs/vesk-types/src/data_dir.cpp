// The data directory under HOME and the control socket in it.
#include "vesk_types/data_dir.h"

#include <sys/stat.h>

#include <cstdlib>

#include "vesk_base/try.h"

namespace vesk_types {
namespace {

constexpr const char* kCurrent = "vesk";
constexpr const char* kEarlier = "qiv";

bool exists_following_links(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::expected<std::filesystem::path, vesk_base::IoError> app_data_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return std::unexpected(vesk_base::IoError{std::errc::no_such_file_or_directory, "HOME is not set"});
  const std::filesystem::path base = std::filesystem::path(home) / "Library" / "Application Support";
  auto current = base / kCurrent;
  if (exists_following_links(current)) return current;
  auto earlier = base / kEarlier;
  if (exists_following_links(earlier)) return earlier;
  return current;
}

std::expected<std::filesystem::path, vesk_base::IoError> socket_path() {
  const auto dir = VESK_TRY(app_data_dir());
  const bool earlier = dir.filename() == kEarlier;
  return dir / "state" / (earlier ? "qivd.sock" : "veskd.sock");
}

}  // namespace vesk_types
