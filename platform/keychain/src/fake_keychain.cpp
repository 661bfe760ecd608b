// The in-memory keychain of tests: items, scripted failures, call counts.
#include "vesk_platform/keychain_fake.h"

namespace vesk_platform::keychain {
namespace {

// An empty message is replaced by status_text(code), so every scripted or built-in failure carries
// some text.
Failure failure(std::int32_t code, std::string message) {
  if (message.empty()) message = status_text(code);
  return Failure{code, std::move(message)};
}

// Copies both views into owned strings, giving the pair that keys items_.
std::pair<std::string, std::string> key_of(std::string_view service, std::string_view account) {
  return {std::string(service), std::string(account)};
}

}  // namespace

// Counts every call before deciding, so failed calls are counted too. A service script wins and
// leaves any pending "next" failure in place. For example, after fail_reads_for("a") and
// fail_next_read, read("a") gets the service failure and a later read("b") gets the "next" one.
std::optional<Failure> FakeKeychain::Script::take(std::string_view service) {
  ++calls;
  if (auto it = by_service.find(service); it != by_service.end()) return it->second;
  // exchange empties `next`, so it answers exactly one call; `all` is returned by copy and stays
  // set.
  if (next) return std::exchange(next, std::nullopt);
  return all;
}

Result<std::vector<std::uint8_t>> FakeKeychain::read(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  // A scripted failure returns before items_ is looked at, so the item is neither read nor
  // changed.
  if (auto f = reads_.take(service)) return std::unexpected(std::move(*f));
  auto it = items_.find(key_of(service, account));
  if (it == items_.end()) return std::unexpected(failure(status::item_not_found, {}));
  return it->second;
}

Result<void> FakeKeychain::write(std::string_view service, std::string_view account,
                                 std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (auto f = writes_.take(service)) return std::unexpected(std::move(*f));
  // operator[] creates a missing item or reuses an existing one, and assign replaces its bytes. An
  // empty span stores an empty item, which later reads back as empty data rather than
  // item_not_found.
  items_[key_of(service, account)].assign(data.begin(), data.end());
  return {};
}

Result<void> FakeKeychain::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto f = removes_.take(service)) return std::unexpected(std::move(*f));
  // erase returns 0 when no item had this service and account, which is the not-found answer.
  if (items_.erase(key_of(service, account)) == 0) return std::unexpected(failure(status::item_not_found, {}));
  return {};
}

// Changes items_ directly: no script is consulted and no counter moves.
void FakeKeychain::put(std::string_view service, std::string_view account, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  items_[key_of(service, account)].assign(data.begin(), data.end());
}

void FakeKeychain::put(std::string_view service, std::string_view account, std::string_view text) {
  // Stores the text's bytes only, with no terminating zero.
  put(service, account, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> FakeKeychain::item(std::string_view service,
                                                            std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(key_of(service, account));
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

std::size_t FakeKeychain::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

void FakeKeychain::fail_next_read(std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  reads_.next = failure(code, std::move(message));
}
void FakeKeychain::fail_all_reads(std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  reads_.all = failure(code, std::move(message));
}
void FakeKeychain::fail_reads_for(std::string_view service, std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  // insert_or_assign lets a second script for the same service replace the first.
  reads_.by_service.insert_or_assign(std::string(service), failure(code, std::move(message)));
}
void FakeKeychain::fail_next_write(std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  writes_.next = failure(code, std::move(message));
}
void FakeKeychain::fail_all_writes(std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  writes_.all = failure(code, std::move(message));
}
void FakeKeychain::fail_writes_for(std::string_view service, std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  writes_.by_service.insert_or_assign(std::string(service), failure(code, std::move(message)));
}
void FakeKeychain::fail_next_remove(std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  removes_.next = failure(code, std::move(message));
}
void FakeKeychain::fail_all_removes(std::int32_t code, std::string message) {
  std::lock_guard lock(mutex_);
  removes_.all = failure(code, std::move(message));
}

// Clears the scripts only; items and call counts are kept.
void FakeKeychain::clear_failures() {
  std::lock_guard lock(mutex_);
  for (Script* s : {&reads_, &writes_, &removes_}) {
    s->next.reset();
    s->all.reset();
    s->by_service.clear();
  }
}

// The count includes calls that a script made fail.
int FakeKeychain::reads() const {
  std::lock_guard lock(mutex_);
  return reads_.calls;
}
int FakeKeychain::writes() const {
  std::lock_guard lock(mutex_);
  return writes_.calls;
}
int FakeKeychain::removes() const {
  std::lock_guard lock(mutex_);
  return removes_.calls;
}

}  // namespace vesk_platform::keychain
