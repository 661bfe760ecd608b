#pragma once
// The result of renaming a node: the rename, or why the new name was refused.

#include <iosfwd>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

class RenameOutcome {
 public:
  // The label and display label changed; the old label is a user alias of the node.
  struct Renamed {
    friend bool operator==(const Renamed&, const Renamed&) = default;
  };
  // Another live node of the same type has the new label.
  struct Taken {
    vesk_types::NodeId other;
    friend bool operator==(const Taken&, const Taken&) = default;
  };
  // A retired node of the same type has the new label; names are not reused.
  struct NameRetired {
    friend bool operator==(const NameRetired&, const NameRetired&) = default;
  };
  // The new label is the current label.
  struct Unchanged {
    friend bool operator==(const Unchanged&, const Unchanged&) = default;
  };
  // Nothing is left of the new name after trimming.
  struct EmptyName {
    friend bool operator==(const EmptyName&, const EmptyName&) = default;
  };
  // No live node has that id.
  struct Gone {
    friend bool operator==(const Gone&, const Gone&) = default;
  };

  using Variant = std::variant<Renamed, Taken, NameRetired, Unchanged, EmptyName, Gone>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  RenameOutcome(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT: implicit by design

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(value_);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(value_);
  }
  const Variant& value() const noexcept { return value_; }

  // The variant's name: "Renamed", "Taken", "NameRetired", "Unchanged", "EmptyName" or "Gone".
  std::string_view name() const noexcept;

  friend bool operator==(const RenameOutcome&, const RenameOutcome&) = default;

 private:
  Variant value_;
};

// The name, with the other node of Taken: "Taken(7)".
std::ostream& operator<<(std::ostream& os, const RenameOutcome& outcome);

}  // namespace vesk_store::knowledge
