// Quoting of paths for shells, TOML and systemd units.
#include "vesk_daemon/cli/shell_quote.h"

#include <fmt/format.h>

namespace vesk_daemon::cli {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool is_plain_shell_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("/._-+,:=@%").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string shell_word(std::string_view text) {
  if (text.empty()) return shell_quote(text);
  for (char c : text)
    if (!is_plain_shell_char(static_cast<unsigned char>(c))) return shell_quote(text);
  return std::string(text);
}

std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (is_control(u)) {
      out += fmt::format("\\u{:04X}", u);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string systemd_exec_word(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '%') {
      out += "%%";
    } else if (c == '$') {
      out += "$$";
    } else if (is_control(u)) {
      out += fmt::format("\\x{:02x}", u);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::expected<std::string, std::string> systemd_path_value(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (is_control(static_cast<unsigned char>(c)))
      return std::unexpected(fmt::format("{} cannot be written into a systemd unit: it holds a control character", path));
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace vesk_daemon::cli
