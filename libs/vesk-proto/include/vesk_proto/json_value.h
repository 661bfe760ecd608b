#pragma once
// A generic JSON value as the protocol reader holds it before it knows the message's members.
// Numbers keep the distinction the protocol makes: an integer literal within the 64-bit ranges
// is an integer (negative ones as i64, the others as u64); everything else, -0 included, a double.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_proto/read_error.h"

namespace vesk_server::proto::json {

struct Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;  // in arrival order; names may repeat

struct Null {
  bool operator==(const Null&) const = default;
};

struct Value {
  std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v;

  bool is_null() const { return std::holds_alternative<Null>(v); }
  bool operator==(const Value&) const = default;
};

struct Member {
  std::string name;
  Value value;
  bool operator==(const Member&) const = default;
};

// How error texts word a value that was found: "boolean `true`", "integer `5`",
// "floating point `3.0`", "string \"x\"", "unit value", "sequence", "map".
std::string describe(const Value& value);
// The plain decimal form of a double in error texts: never an exponent, ".0" when whole.
std::string plain_double(double value);
// A string as the debug text and error texts quote it: "a\"b\n\u{1b}".
void append_debug_string(std::string& out, std::string_view text);

// A message read up to its members: the tag is known, the other members are held as values.
struct Tagged {
  std::size_t index = 0;         // into the accepted names
  bool array_form = false;
  Object members;                // object form: every member but the tag, in arrival order
  Array elements;                // array form: the elements after the tag
  std::optional<ReadError> trailing;  // a fault after the message, reported after its members
};

inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// A value held while reading costs sizeof(Value) however short its text ("0," is two bytes), so
// the reader charges every container slot and string byte it allocates against a budget and
// refuses the text once the budget is spent ("input holds too much", a syntax fault). The default
// sets none: replies come from the daemon itself and are bounded by their size limit alone.
struct HeldBudget {
  std::size_t fixed = kUnlimited;  // allowed whatever the text's size
  std::size_t per_byte = 0;        // allowed per byte of text

  std::size_t for_text(std::size_t text_bytes) const {
    if (fixed == kUnlimited) return kUnlimited;
    if (per_byte != 0 && text_bytes > (kUnlimited - fixed) / per_byte) return kUnlimited;
    return fixed + per_byte * text_bytes;
  }
};

struct TagRules {
  std::string_view tag;                       // "op" or "kind"
  std::span<const std::string_view> accepted; // names that select a message, in variant order
  std::span<const std::string_view> listed;   // names the unknown-variant text lists
  std::string_view expecting;                 // "internally tagged enum Response"
  std::size_t max_bytes;
  HeldBudget held{};
};

// Reads a text as one tagged message: JSON syntax, nesting, the tag and what follows the
// message. Faults carry their position; envelope faults (wrong value, tag missing, repeated,
// not a string, unknown) are data faults.
std::expected<Tagged, ReadError> parse_tagged(std::string_view text, const TagRules& rules);

// Reads any JSON text into a value with the same rules (used by tests and fuzzing).
std::expected<Value, ReadError> parse(std::string_view text, std::size_t max_bytes, HeldBudget held = {});

inline constexpr int kMaxDepth = 127;

}  // namespace vesk_server::proto::json
