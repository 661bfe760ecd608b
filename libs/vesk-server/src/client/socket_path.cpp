#include "vesk_server/socket_path.h"

#include <sys/stat.h>

#include <cstdlib>

namespace vesk_server {
namespace {

bool present(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

TransportResult<std::filesystem::path> default_socket_path() {
  const char* home = std::getenv("HOME");
  // An empty HOME would make the path relative to wherever the program was started.
  if (home == nullptr || *home == '\0')
    return std::unexpected(TransportError::of(TransportError::Kind::not_found, "HOME is not set"));
  const std::filesystem::path base = std::filesystem::path(home) / "Library" / "Application Support";
  const auto current = base / "vesk";
  const auto earlier = base / "qiv";
  if (!present(current) && present(earlier)) return earlier / "state" / "qivd.sock";
  return current / "state" / "veskd.sock";
}

}  // namespace vesk_server
