#pragma once
// Keychain waits against a fake keychain, a clock that only moves when the code sleeps, and status
// lines kept instead of printed.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vesk_daemon/keychain_access.h"
#include "vesk_platform/keychain_fake.h"

namespace vesk_daemon_test {

struct KeychainWorld {
  std::shared_ptr<vesk_platform::keychain::FakeKeychain> keychain =
      std::make_shared<vesk_platform::keychain::FakeKeychain>();
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::steady_clock::duration> sleeps;
  std::vector<std::string> lines;
  // Run after each sleep with the number of sleeps so far (to unlock the keychain, say).
  std::function<void(std::size_t)> after_sleep = [](std::size_t) {};

  vesk_daemon::KeychainAccess access(std::chrono::steady_clock::duration credential_wait = std::chrono::seconds(60)) {
    vesk_daemon::KeychainAccess a;
    a.keychain = keychain;
    a.now = [this] { return now; };
    a.sleep = [this](std::chrono::steady_clock::duration d) {
      sleeps.push_back(d);
      now += d;
      after_sleep(sleeps.size());
    };
    a.say = [this](std::string_view line) { lines.emplace_back(line); };
    a.credential_wait = credential_wait;
    return a;
  }
};

// A keychain whose reads of one service never answer until released: a prompt nobody answers.
class HangingKeychain final : public vesk_platform::keychain::Keychain {
 public:
  HangingKeychain(std::shared_ptr<vesk_platform::keychain::FakeKeychain> inner, std::string hanging_service)
      : inner_(std::move(inner)), hanging_(std::move(hanging_service)) {}
  ~HangingKeychain() override { release(); }

  vesk_platform::keychain::Result<std::vector<std::uint8_t>> read(std::string_view service,
                                                                  std::string_view account) override {
    if (service == hanging_) {
      std::unique_lock lock(mutex_);
      released_cv_.wait(lock, [this] { return released_; });
    }
    return inner_->read(service, account);
  }
  vesk_platform::keychain::Result<void> write(std::string_view service, std::string_view account,
                                              std::span<const std::uint8_t> data) override {
    return inner_->write(service, account, data);
  }
  vesk_platform::keychain::Result<void> remove(std::string_view service, std::string_view account) override {
    return inner_->remove(service, account);
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }

 private:
  std::shared_ptr<vesk_platform::keychain::FakeKeychain> inner_;
  std::string hanging_;
  // Guards released_: readers of the hanging service wait on it.
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
};

}  // namespace vesk_daemon_test
