// A fresh HOME with the file keychain inside it.
#include "vesk_testing/temp_home.h"

namespace vesk_testing {

TempHome::TempHome()
    : dir_("vesk-home"),
      home_("HOME", dir_.path().string()),
      keychain_("VESK_KEYCHAIN_DIR", (dir_.path() / "keychain").string()) {}

std::filesystem::path TempHome::data_dir() const {
  return dir_.path() / "Library" / "Application Support" / "vesk";
}

}  // namespace vesk_testing
