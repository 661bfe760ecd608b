// The operator's private configuration: read only from a file of the user's own, then parsed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/operator_proxy/secret_text.h"
#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::operator_proxy {

struct PrivateConfig {
  SecretText signing_secret;
  std::string database;
  // The "provider" member when it is a string; which ones are known is decided later, once the
  // main database is open.
  std::optional<std::string> provider;
};

// The whole file at path, which must be a regular file owned by this user with no permission bits
// for group or others. The checks are made on the opened descriptor (a final symbolic link is not
// followed), so the file read is the file checked.
Result<SecretText> read_private_file(const std::filesystem::path& path);

// The configuration in text, the contents of the file at path. No error text quotes the file.
Result<PrivateConfig> parse_private_config(const std::filesystem::path& path, std::string_view text);

// Both of the above.
Result<PrivateConfig> read_private_config(const std::filesystem::path& path);

}  // namespace vesk_daemon::cli::operator_proxy
