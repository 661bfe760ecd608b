#pragma once
// The work profile: a few sentences about the user's work written by the hosted model from
// ranked graph labels and their connections, each sentence citing the labels it rests on. No
// screen text is sent; a label that would need a credential placeholder is not sent at all.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_relate/error.h"
#include "vesk_relate/hosted/config.h"
#include "vesk_types/ids.h"

namespace vesk_relate::profile {

struct Fact {
  std::string label;      // what claims cite
  std::string node_type;
  vesk_types::NodeId node_id;  // what a citation of the label resolves to
  std::uint64_t sources = 0;

  friend bool operator==(const Fact&, const Fact&) = default;
};

struct Link {
  std::string src;
  std::string relation;
  std::string dst;

  friend bool operator==(const Link&, const Link&) = default;
};

struct Written {
  std::string body;                      // accepted claim texts in reply order, joined with blanks
  std::vector<vesk_types::NodeId> cited;  // ascending, each once
  std::uint64_t refused = 0;
  std::uint64_t cut = 0;  // claims not used because the body had reached its budget
  std::uint64_t accepted = 0;

  friend bool operator==(const Written&, const Written&) = default;
};

struct Refused {
  std::string text;                 // the claim's text trimmed; empty when it had none
  std::optional<std::string> cite;  // the first citation that named no thing, as written

  friend bool operator==(const Refused&, const Refused&) = default;
};

struct Outcome {
  std::optional<Written> written;  // none when no claim was accepted
  std::vector<Refused> refused;
};

// The body stays below this many bytes of UTF-8 (its first claim however long).
inline constexpr std::size_t kBodyBudgetBytes = 560;

inline constexpr std::string_view kProfilePrefill = "{\"claims\":[";

// The facts and links that may be sent: those whose texts need no credential placeholder.
std::vector<Fact> sendable_facts(std::span<const Fact> facts);
std::vector<Link> sendable_links(std::span<const Link> links);

// The profile prompt for these facts (ranked, most evidence first) and links.
std::string profile_prompt(std::span<const Fact> facts, std::span<const Link> links);

// Sends the sendable facts and links and reads the claims. No sendable fact: no profile, nothing
// refused, no request.
std::expected<Outcome, RelateError> write(const hosted::Config& config, std::string_view key, std::span<const Fact> facts,
                                          std::span<const Link> links);

// Reads the claims of a full reply (prefill restored) against the facts. Never fails.
Outcome parse(std::string_view reply, std::span<const Fact> facts);

}  // namespace vesk_relate::profile
