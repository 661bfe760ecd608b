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

// Between double quotes, backslash and double quote escaped with a backslash, control characters
// in `control_escape`'s form; `special` writes the format's own escapes and says when it did.
template <class Special>
std::string double_quoted(std::string_view text, Special special, fmt::format_string<unsigned> control_escape) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (special(c, out)) {
      continue;
    } else if (is_control(u)) {
      out += fmt::format(control_escape, unsigned{u});
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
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
  return double_quoted(text, [](char, std::string&) { return false; }, "\\u{:04X}");
}

std::string systemd_exec_word(std::string_view text) {
  // "%" starts a specifier and "$" a variable, both doubled to stand for themselves.
  return double_quoted(
      text,
      [](char c, std::string& out) {
        if (c != '%' && c != '$') return false;
        out += c;
        out += c;
        return true;
      },
      "\\x{:02x}");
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
