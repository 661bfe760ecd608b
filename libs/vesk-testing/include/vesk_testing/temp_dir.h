#pragma once
// A fresh private folder under the system's temporary folder, removed with everything in it.

#include <filesystem>
#include <string_view>

namespace vesk_testing {

class TempDir {
 public:
  // The folder is created 0700 with the given name prefix; failure throws (tests only).
  explicit TempDir(std::string_view prefix = "vesk-test");
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

}  // namespace vesk_testing
