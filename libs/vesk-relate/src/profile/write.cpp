// The profile request: what may be sent, the prompt and the call.

#include <fmt/format.h>

#include "prompts.h"
#include "vesk_answer/redact.h"
#include "vesk_base/try.h"
#include "vesk_relate/hosted/ask.h"
#include "vesk_relate/hosted/reply_json.h"
#include "vesk_relate/profile.h"

namespace vesk_relate::profile {
namespace {

// A graph label can carry a credential read off the screen: such a label is left out, not sent
// with a placeholder that no claim could cite.
bool needs_placeholder(std::string_view text) { return !vesk_answer::redact::redact(text).pairs.empty(); }

}  // namespace

std::vector<Fact> sendable_facts(std::span<const Fact> facts) {
  std::vector<Fact> out;
  for (const auto& f : facts)
    if (!needs_placeholder(f.label) && !needs_placeholder(f.node_type)) out.push_back(f);
  return out;
}

std::vector<Link> sendable_links(std::span<const Link> links) {
  std::vector<Link> out;
  for (const auto& l : links)
    if (!needs_placeholder(l.src) && !needs_placeholder(l.relation) && !needs_placeholder(l.dst)) out.push_back(l);
  return out;
}

std::string profile_prompt(std::span<const Fact> facts, std::span<const Link> links) {
  std::string things;
  for (const auto& f : facts) fmt::format_to(std::back_inserter(things), "- {} ({}, {} sources)\n", f.label, f.node_type, f.sources);
  std::string connections;
  for (const auto& l : links) fmt::format_to(std::back_inserter(connections), "- {} {} {}\n", l.src, l.relation, l.dst);
  return fill(kProfilePrompt, things, connections);
}

std::expected<Outcome, RelateError> write(const hosted::Config& config, std::string_view key, std::span<const Fact> facts,
                                          std::span<const Link> links) {
  const std::vector<Fact> sent_facts = sendable_facts(facts);
  if (sent_facts.empty()) return Outcome{};
  const std::vector<Link> sent_links = sendable_links(links);
  const std::string reply =
      VESK_TRY(hosted::ask(config, key, profile_prompt(sent_facts, sent_links), kProfilePrefill));
  return parse(hosted::glue_prefill(reply, kProfilePrefill, "claims"), sent_facts);
}

}  // namespace vesk_relate::profile
