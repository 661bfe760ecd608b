#pragma once
// Paths made safe for the formats that carry them into other programs: POSIX shell words, TOML
// basic strings and systemd unit values.

#include <expected>
#include <string>
#include <string_view>

namespace vesk_daemon::cli {

// The text between single quotes, each single quote inside written as '"'"' (close, a quoted
// quote, reopen): a POSIX shell reads it back unchanged.
std::string shell_quote(std::string_view text);

// The text as it is when a shell would read it unchanged as one word (letters, digits and
// "/._-+,:=@%"), else its shell_quote form.
std::string shell_word(std::string_view text);

// A TOML basic string: between double quotes, with backslash, double quote and control
// characters escaped.
std::string toml_string(std::string_view text);

// A quoted word of a systemd command line (ExecStart=): double quotes with C escapes, "%" doubled
// (specifiers) and "$" doubled (variable expansion).
std::string systemd_exec_word(std::string_view text);

// A path as the value of a systemd setting that takes the rest of its line (StandardOutput=
// append:...): "%" doubled. A path with a control character cannot be written on one line.
std::expected<std::string, std::string> systemd_path_value(std::string_view path);

}  // namespace vesk_daemon::cli
