#pragma once
// A fresh HOME for a test: the real home directory, keyring and socket are never touched. The
// file keychain lives inside it (VESK_KEYCHAIN_DIR), so keys made by the test go with it.

#include <filesystem>

#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_testing {

class TempHome {
 public:
  TempHome();

  const std::filesystem::path& path() const noexcept { return dir_.path(); }
  // HOME/Library/Application Support/vesk, which nothing creates in advance.
  std::filesystem::path data_dir() const;
  std::filesystem::path keychain_dir() const { return dir_.path() / "keychain"; }

 private:
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv keychain_;
};

}  // namespace vesk_testing
