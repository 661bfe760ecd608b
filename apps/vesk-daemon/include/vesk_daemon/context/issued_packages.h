// The context packages the daemon handed to agents that are not yet acknowledged: an
// acknowledgement is passed on only for one of these, once per time it was handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_daemon {

class IssuedPackages {
 public:
  // An acknowledgement later than this after the package was handed out is refused anyway.
  static constexpr std::int64_t kAckWindowMs = 60'000;
  // The most packages awaiting acknowledgement that are remembered; the oldest go first.
  static constexpr std::size_t kCapacity = 256;

  // Remembers one more hand-out of the package at this time.
  void issue(std::string_view package_id, std::int64_t now_ms);
  // Takes back one hand-out of the package; false when it was never handed out, every hand-out
  // was already acknowledged, or the last hand-out is out of the acknowledgement window.
  bool claim(std::string_view package_id, std::int64_t now_ms);

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string package_id;
    std::int64_t issued_at_ms = 0;  // the latest hand-out
    std::uint32_t outstanding = 0;  // hand-outs not yet acknowledged, at least 1
  };
  void forget_expired(std::int64_t now_ms);

  // Oldest hand-out first; a package id occurs at most once; at most kCapacity entries.
  std::vector<Entry> entries_;
};

}  // namespace vesk_daemon
