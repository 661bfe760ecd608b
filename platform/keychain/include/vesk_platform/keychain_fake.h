#pragma once
// An in-memory keychain for tests: items in a map, scripted failures, and call counts.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_platform/keychain.h"

namespace vesk_platform::keychain {

class FakeKeychain final : public Keychain {
 public:
  Result<std::vector<std::uint8_t>> read(std::string_view service, std::string_view account) override;
  Result<void> write(std::string_view service, std::string_view account,
                     std::span<const std::uint8_t> data) override;
  Result<void> remove(std::string_view service, std::string_view account) override;

  // Arranging and inspecting items directly; these calls are not counted.
  void put(std::string_view service, std::string_view account, std::span<const std::uint8_t> data);
  void put(std::string_view service, std::string_view account, std::string_view text);
  std::optional<std::vector<std::uint8_t>> item(std::string_view service, std::string_view account) const;
  std::size_t size() const;

  // Scripted failures. A "next" failure answers the next call of that kind once; an "all" failure
  // answers every call until cleared; a "for service" failure answers every call naming that
  // service. An empty message is replaced by status_text(status). The most specific script wins:
  // service, then next, then all.
  void fail_next_read(std::int32_t status, std::string message = {});
  void fail_all_reads(std::int32_t status, std::string message = {});
  void fail_reads_for(std::string_view service, std::int32_t status, std::string message = {});
  void fail_next_write(std::int32_t status, std::string message = {});
  void fail_all_writes(std::int32_t status, std::string message = {});
  void fail_writes_for(std::string_view service, std::int32_t status, std::string message = {});
  void fail_next_remove(std::int32_t status, std::string message = {});
  void fail_all_removes(std::int32_t status, std::string message = {});
  void clear_failures();

  // Calls made so far, failed ones included.
  int reads() const;
  int writes() const;
  int removes() const;

 private:
  struct Script {
    std::optional<Failure> next;
    std::optional<Failure> all;
    std::map<std::string, Failure, std::less<>> by_service;
    int calls = 0;
    // Counts the call and gives the failure it must answer with, if any.
    std::optional<Failure> take(std::string_view service);
  };

  // Guards items_ and the three scripts: tests call from several threads.
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> items_;
  Script reads_, writes_, removes_;
};

}  // namespace vesk_platform::keychain
