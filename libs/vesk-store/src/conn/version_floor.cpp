#include <charconv>
#include <cstdint>
#include <optional>

#include "vesk_store/conn.h"

namespace vesk_store::conn {

namespace {

// An unsigned 32-bit decimal with an optional leading '+', and nothing else.
std::optional<std::uint32_t> parse_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value, 10);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

bool too_old(std::string_view version) {
  auto dot = version.find('.');
  std::uint32_t major = parse_piece(version.substr(0, dot)).value_or(0);
  if (dot == std::string_view::npos) return major < 4;
  std::string_view rest = version.substr(dot + 1);
  auto minor = parse_piece(rest.substr(0, rest.find('.')));
  if (major < 3) return true;
  return major == 3 && (!minor || *minor < 42);
}

}  // namespace

Result<void> check_version_floor(std::string_view version) {
  // FTS5's secure-delete option, which the schema switches on, arrived in 3.42.
  if (too_old(version)) return std::unexpected(error::SqliteTooOld{"FTS5 secure-delete", "3.42", std::string(version)});
  return {};
}

}  // namespace vesk_store::conn
