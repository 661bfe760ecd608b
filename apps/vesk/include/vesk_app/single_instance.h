#pragma once
// One running application per user: an exclusive lock on a file in the user's config folder,
// held for the life of the process.

#include <chrono>
#include <filesystem>
#include <optional>

#include "vesk_base/unique_fd.h"

namespace vesk_app {

class SingleInstance {
 public:
  // Tries for up to `patience` (a relaunched build waits for the old process to end); none when
  // another instance still holds the lock.
  static std::optional<SingleInstance> acquire(const std::filesystem::path& lock_file, std::chrono::milliseconds patience);

 private:
  explicit SingleInstance(vesk_base::UniqueFd fd) : fd_(std::move(fd)) {}
  vesk_base::UniqueFd fd_;
};

}  // namespace vesk_app
