// Fuzzes the reading of the application's user-defaults file: the input is the file's contents,
// in a config folder of the fuzzer's own. No crash; a value of another type reads as absent, and a
// change stores its value and keeps every other value that could be read before it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <QJsonObject>
#include <QStringList>

#include "vesk_app/user_defaults.h"

namespace {

using vesk_app::UserDefaults;

// The keys the application reads, and one that no file is likely to hold.
const QStringList& keys() {
  static const QStringList all = {QStringLiteral("vesk.relaunched_for_build"), QStringLiteral("vesk.presentation_mode"),
                                  QStringLiteral("vesk.interjections.recent"), QStringLiteral("a"),
                                  QStringLiteral("fuzz.written")};
  return all;
}

void use_own_config_folder() {
  static const bool done = [] {
    // In memory when it can be: every change is written through a synced file.
    static std::string folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    folder += "/user_defaults_fuzz.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) __builtin_trap();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::filesystem::create_directories(UserDefaults::folder());
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  use_own_config_folder();
  {
    std::ofstream file(UserDefaults::file(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  QJsonObject before;
  for (const QString& key : keys()) {
    const QJsonValue value = UserDefaults::value(key);
    if (UserDefaults::boolean(key).has_value() != value.isBool()) __builtin_trap();
    if (UserDefaults::number(key).has_value() != value.isDouble()) __builtin_trap();
    if (UserDefaults::text(key).has_value() != value.isString()) __builtin_trap();
    if (!value.isUndefined()) before.insert(key, value);
  }
  if (!UserDefaults::set(QStringLiteral("fuzz.written"), 42.5)) __builtin_trap();
  if (UserDefaults::number(QStringLiteral("fuzz.written")) != 42.5) __builtin_trap();
  for (auto it = before.begin(); it != before.end(); ++it)
    if (it.key() != QStringLiteral("fuzz.written") && UserDefaults::value(it.key()) != it.value()) __builtin_trap();
  return 0;
}
