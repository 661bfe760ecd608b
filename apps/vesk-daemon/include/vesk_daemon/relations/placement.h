#pragma once
// Where one label that the relation model returned lands: an existing node, a refusal, or a new
// node of a kept type.

#include <string>
#include <string_view>
#include <variant>

#include "vesk_types/ids.h"

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon {

namespace placed {

struct Existing {
  vesk_types::NodeId node;
  friend bool operator==(const Existing&, const Existing&) = default;
};
// A structural label (work file, issue key, repository, URL) that the local extractors own.
struct ParserOwned {
  friend bool operator==(ParserOwned, ParserOwned) = default;
};
// Not found in the text that was sent.
struct Paraphrased {
  friend bool operator==(Paraphrased, Paraphrased) = default;
};
struct TooShort {
  friend bool operator==(TooShort, TooShort) = default;
};
// Names a retired node of that type without a live merge root: a resolved item.
struct Resolved {
  friend bool operator==(Resolved, Resolved) = default;
};
struct New {
  std::string node_type;
  friend bool operator==(const New&, const New&) = default;
};

}  // namespace placed

// One verdict; the alternatives are also reachable as Placement::Existing and so on.
struct Placement
    : std::variant<placed::Existing, placed::ParserOwned, placed::Paraphrased, placed::TooShort, placed::Resolved,
                   placed::New> {
  using Existing = placed::Existing;
  using ParserOwned = placed::ParserOwned;
  using Paraphrased = placed::Paraphrased;
  using TooShort = placed::TooShort;
  using Resolved = placed::Resolved;
  using New = placed::New;
  using variant::variant;
};

// The type a new node of the hint gets: the hint itself when it is one of the kept types, else "topic".
std::string_view new_node_type(std::string_view type_hint) noexcept;

// Places the label. `sent_lower` is the batch's sent text, lower-cased. Never fails: a failed
// lookup moves on to the next rule.
Placement placement(vesk_store::StoreReader& store, std::string_view label, std::string_view type_hint,
                    std::string_view sent_lower);

}  // namespace vesk_daemon
