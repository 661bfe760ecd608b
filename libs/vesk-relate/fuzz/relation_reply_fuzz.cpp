// Fuzzes the readers of the Messages API's replies: the body's first text block, then the model's
// text read as a relation reply and as a profile reply, each with its prefill put back; the model's
// text is also read directly, as the fuzzer finds it easier to shape than a whole body.
// No crash, no escaping exception; every element is kept or counted once, and what is kept holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosted/reply_text.h"
#include "vesk_relate/hosted/hosted.h"
#include "vesk_relate/hosted/parse.h"
#include "vesk_relate/hosted/reply_json.h"
#include "vesk_relate/profile.h"

namespace {

using namespace vesk_relate;

constexpr double kMin = 0.8;

// Characters of UTF-8 text (the reader's strings always are): the bytes that start one.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

void check_extraction(std::string_view reply) {
  const auto [extraction, drops] = hosted::parse_extraction(reply, kMin);
  if (drops.relations_seen != extraction.relations.size() + drops.relations_malformed + drops.relations_degenerate +
                                  drops.relations_below_confidence)
    __builtin_trap();
  if (drops.entities_seen != extraction.entities.size() + drops.entities_rejected + drops.entities_too_long)
    __builtin_trap();
  for (const Relation& r : extraction.relations) {
    if (r.src.empty() || r.dst.empty() || r.src == r.dst || !(r.confidence >= kMin)) __builtin_trap();
    if (r.relation_text.has_value() != (r.relation == "other")) __builtin_trap();
  }
  for (const Entity& e : extraction.entities) {
    if (e.label.empty() || characters(e.label) > hosted::kMaxLabelChars || !(e.confidence >= kMin))
      __builtin_trap();
  }
}

void check_profile(std::string_view reply) {
  static const std::vector<profile::Fact> facts = {
      {.label = "Ship v2", .node_type = "task", .node_id = vesk_types::NodeId{1}, .sources = 3},
      {.label = "Ana Lima", .node_type = "person", .node_id = vesk_types::NodeId{2}, .sources = 1},
  };
  const profile::Outcome outcome = profile::parse(reply, facts);
  if (outcome.written) {
    const profile::Written& w = *outcome.written;
    if (w.accepted == 0 || w.body.empty() || w.cited.empty() || w.refused != outcome.refused.size()) __builtin_trap();
    if (w.accepted > 1 && w.body.size() >= profile::kBodyBudgetBytes) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto text = hosted::reply_text(input)) {
    check_extraction(hosted::glue_prefill(*text, hosted::kRelationPrefill, "entities"));
    check_profile(hosted::glue_prefill(*text, profile::kProfilePrefill, "claims"));
  }
  check_extraction(input);
  check_profile(input);
  return 0;
}
