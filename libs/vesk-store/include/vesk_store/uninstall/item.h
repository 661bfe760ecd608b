#pragma once
// One thing an uninstall removes: a file or directory, a keychain item, or a daemon agent.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <variant>

namespace vesk_store::uninstall {

struct Item {
  // A file or directory to delete; a data directory's own entry carries 0 (its contents carry the sizes).
  struct Path {
    std::filesystem::path path;
    std::uint64_t size_bytes = 0;
    friend bool operator==(const Path&, const Path&) = default;
  };
  // A keychain service whose generic-password item is deleted.
  struct Keychain {
    std::string_view service;
    friend bool operator==(const Keychain&, const Keychain&) = default;
  };
  // The daemon's agent file; `loaded` tells whether its service was running when the plan was made.
  struct LaunchAgent {
    std::filesystem::path plist;
    bool loaded = false;
    friend bool operator==(const LaunchAgent&, const LaunchAgent&) = default;
  };

  std::variant<Path, Keychain, LaunchAgent> value;

  Item(Path p) : value(std::move(p)) {}               // NOLINT: implicit by design
  Item(Keychain k) : value(k) {}                      // NOLINT
  Item(LaunchAgent a) : value(std::move(a)) {}        // NOLINT

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(value);
  }

  friend bool operator==(const Item&, const Item&) = default;
};

}  // namespace vesk_store::uninstall
