#pragma once
// What already stands under a node type and label, for deciding whether an entity read from the
// screen is a known node or a new one.

#include <variant>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

class ExistingNode {
 public:
  // No node has this type and normalised label.
  struct Absent {
    friend bool operator==(Absent, Absent) = default;
  };
  // The node exists and is live.
  struct Live {
    vesk_types::NodeId id;
    friend bool operator==(Live, Live) = default;
  };
  // The node was merged; `id` is the live root of its merge chain.
  struct Merged {
    vesk_types::NodeId id;
    friend bool operator==(Merged, Merged) = default;
  };
  // Retired and not merged (a resolved item), or merged into a chain whose root is retired.
  struct Retired {
    friend bool operator==(Retired, Retired) = default;
  };
  using Variant = std::variant<Absent, Live, Merged, Retired>;

  ExistingNode(Absent v) : value_(v) {}   // NOLINT: implicit by design
  ExistingNode(Live v) : value_(v) {}     // NOLINT
  ExistingNode(Merged v) : value_(v) {}   // NOLINT
  ExistingNode(Retired v) : value_(v) {}  // NOLINT

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(value_);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(value_);
  }
  const Variant& value() const noexcept { return value_; }

  friend bool operator==(const ExistingNode&, const ExistingNode&) = default;

 private:
  Variant value_;
};

}  // namespace vesk_store::knowledge
