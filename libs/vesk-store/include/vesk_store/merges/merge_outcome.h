#pragma once
// The result of accepting a merge proposal: the merge, or the reason it no longer applies.

#include <iosfwd>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

class MergeOutcome {
 public:
  // The loser now retires into the survivor.
  struct Merged {
    vesk_types::NodeId survivor;
    vesk_types::NodeId loser;
    friend bool operator==(const Merged&, const Merged&) = default;
  };
  // No proposal with that id is still "proposed".
  struct NotOpen {
    friend bool operator==(const NotOpen&, const NotOpen&) = default;
  };
  // One of the two nodes is retired already; merging it again could form a cycle.
  struct AlreadyRetired {
    friend bool operator==(const AlreadyRetired&, const AlreadyRetired&) = default;
  };
  // The node to keep is neither node of the proposal.
  struct KeepNotInPair {
    friend bool operator==(const KeepNotInPair&, const KeepNotInPair&) = default;
  };

  using Variant = std::variant<Merged, NotOpen, AlreadyRetired, KeepNotInPair>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  MergeOutcome(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT: implicit by design

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(value_);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(value_);
  }
  const Variant& value() const noexcept { return value_; }

  // The variant's name: "Merged", "NotOpen", "AlreadyRetired" or "KeepNotInPair".
  std::string_view name() const noexcept;

  friend bool operator==(const MergeOutcome&, const MergeOutcome&) = default;

 private:
  Variant value_;
};

// The name, with the two nodes of a merge: "Merged(survivor 9, loser 4)".
std::ostream& operator<<(std::ostream& os, const MergeOutcome& outcome);

}  // namespace vesk_store::knowledge
