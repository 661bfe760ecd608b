#pragma once
// What a relation reply yields: the things the text names, their connections, and counts of what
// was thrown away.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_base/enum_table.h"

namespace vesk_relate {

enum class Lifecycle { Open, Resolved, Reopened };
inline constexpr auto kLifecycles = vesk_base::enum_table<Lifecycle>(
    {{Lifecycle::Open, "open"}, {Lifecycle::Resolved, "resolved"}, {Lifecycle::Reopened, "reopened"}});

struct Entity {
  std::string label;  // trimmed, case kept, 1 to 200 characters
  std::string kind;   // trimmed, lower-cased, any value
  Lifecycle lifecycle = Lifecycle::Open;
  double confidence = 0;  // at least the minimum

  friend bool operator==(const Entity&, const Entity&) = default;
};

struct Relation {
  std::string src;  // trimmed, case kept, not empty, not equal to dst
  std::string dst;
  std::string relation;                      // a canonical verb or "other"
  std::optional<std::string> relation_text;  // only for "other": the model's verb, trimmed
  std::string src_type;                      // trimmed, lower-cased, empty when absent
  std::string dst_type;
  double confidence = 0;

  friend bool operator==(const Relation&, const Relation&) = default;
};

struct Extraction {
  std::vector<Entity> entities;    // in reply order
  std::vector<Relation> relations;  // in reply order

  friend bool operator==(const Extraction&, const Extraction&) = default;
};

namespace hosted {

// What the reply held and what was thrown away; all 0 when it held no readable object.
struct ParseDrops {
  std::uint64_t relations_seen = 0;
  std::uint64_t relations_malformed = 0;         // not an object, or src, dst or relation not strings
  std::uint64_t relations_degenerate = 0;        // an end blank, or both ends equal
  std::uint64_t relations_below_confidence = 0;  // confidence below the minimum
  std::uint64_t entities_seen = 0;
  std::uint64_t entities_rejected = 0;   // not an object, label or kind not strings, blank, low confidence
  std::uint64_t entities_too_long = 0;   // a label of more than 200 characters

  friend bool operator==(const ParseDrops&, const ParseDrops&) = default;
};

}  // namespace hosted
}  // namespace vesk_relate
