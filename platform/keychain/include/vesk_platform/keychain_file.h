#pragma once
// The file store: one file per item in a private directory, for machines without a Secret
// Service and for tests.
//
// The directory is 0700 and each item file 0600, replaced atomically (temporary file, fsync,
// rename). An item's file name is the hexadecimal form of its service and account, so no service
// or account text can name a path outside the directory.

#include <filesystem>
#include <string>

#include "vesk_platform/keychain.h"

namespace vesk_platform::keychain {

class FileKeychain final : public Keychain {
 public:
  explicit FileKeychain(std::filesystem::path directory);

  Result<std::vector<std::uint8_t>> read(std::string_view service, std::string_view account) override;
  Result<void> write(std::string_view service, std::string_view account,
                     std::span<const std::uint8_t> data) override;
  Result<void> remove(std::string_view service, std::string_view account) override;

  const std::filesystem::path& directory() const noexcept { return directory_; }

  // "<hex of service>_<hex of account>.item"
  static std::string item_file_name(std::string_view service, std::string_view account);

  // Items larger than this are refused on reading; keys and credentials are far smaller.
  static constexpr std::size_t kMaxItemBytes = 1 << 20;

 private:
  std::filesystem::path directory_;
};

}  // namespace vesk_platform::keychain
