// Reading profile claims: citations resolved to nodes, the refused kept, the body within budget.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <unordered_map>

#include "vesk_base/unicode.h"
#include "vesk_relate/hosted/reply_json.h"
#include "vesk_relate/profile.h"

namespace vesk_relate::profile {
namespace {

namespace unicode = vesk_base::unicode;
using nlohmann::json;
using Index = std::unordered_map<std::string, vesk_types::NodeId>;

// Labels and citations are both compared trimmed and lower-cased, so " Alpha " cites the fact
// labelled "alpha".
std::string key_of(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

// The node a citation names: the label itself, or a whole Things line text "label (type, N
// sources)" cut back to the label before its last " (".
std::optional<vesk_types::NodeId> resolve(const Index& index, std::string_view cite) {
  // E.g. "Alpha (project, 3 sources)" misses as a whole, ends in ")", and is cut before its last "
  // (" to "alpha", which is looked up again.
  const std::string key = key_of(cite);
  if (const auto hit = index.find(key); hit != index.end()) return hit->second;
  if (!key.ends_with(')')) return std::nullopt;
  const auto open = std::string_view(key).substr(0, key.size() - 1).rfind(" (");
  if (open == std::string_view::npos) return std::nullopt;
  if (const auto hit = index.find(std::string(unicode::trim(std::string_view(key).substr(0, open)))); hit != index.end())
    return hit->second;
  return std::nullopt;
}

}  // namespace

Outcome parse(std::string_view reply, std::span<const Fact> facts) {
  Index index;
  // A repeated label keeps the node of its last fact.
  for (const auto& f : facts) index.insert_or_assign(key_of(f.label), f.node_id);

  Outcome outcome;
  const auto claims = hosted::json_array(reply, "claims");
  // A reply without a parsable "claims" array gives an empty Outcome: nothing refused and nothing
  // written.
  if (!claims) return outcome;

  std::vector<std::string> texts;
  std::vector<vesk_types::NodeId> cited;
  std::size_t body_bytes = 0;  // the accepted texts, without the blanks between them
  std::uint64_t cut = 0;
  for (std::size_t i = 0; i < claims->size(); ++i) {
    const json& claim = (*claims)[i];
    const std::string* raw_text = nullptr;
    if (claim.is_object())
      if (const auto t = claim.find("text"); t != claim.end()) raw_text = t->get_ptr<const std::string*>();
    // A claim that is not an object, or whose text is missing or not a string, is refused with no
    // text and no unknown citation.
    if (raw_text == nullptr) {
      outcome.refused.push_back({});
      continue;
    }
    std::string text(unicode::trim(*raw_text));
    const auto cites = claim.find("cites");
    // Blank text, or cites that are missing, not an array or empty, refuse the claim while keeping
    // its trimmed text.
    if (cites == claim.end() || !cites->is_array() || text.empty() || cites->empty()) {
      outcome.refused.push_back({std::move(text), std::nullopt});
      continue;
    }
    std::vector<vesk_types::NodeId> ids;
    std::optional<std::string> unknown;
    for (const json& cite : *cites) {
      const std::string written = cite.is_string() ? cite.get<std::string>() : std::string();
      const auto id = resolve(index, written);
      // The first citation that resolves to no node refuses the whole claim and is reported as
      // written; a non-string citation is reported as the empty string.
      if (!id) {
        unknown = written;
        break;
      }
      ids.push_back(*id);
    }
    if (unknown) {
      outcome.refused.push_back({std::move(text), std::move(unknown)});
      continue;
    }
    // The body with this claim would be body_bytes + one blank per claim + this text.
    if (!texts.empty() && body_bytes + texts.size() + text.size() >= kBodyBudgetBytes) {
      cut = claims->size() - i;
      break;
    }
    body_bytes += text.size();
    texts.push_back(std::move(text));
    cited.insert(cited.end(), ids.begin(), ids.end());
  }
  // With no accepted claim, written stays empty even when claims were refused.
  if (texts.empty()) return outcome;

  // Citations are sorted and deduplicated across all accepted claims.
  std::ranges::sort(cited);
  cited.erase(std::ranges::unique(cited).begin(), cited.end());
  Written written;
  for (const auto& t : texts) {
    if (!written.body.empty()) written.body.push_back(' ');
    written.body.append(t);
  }
  // Only a lone first claim may reach the budget.
  assert(texts.size() == 1 || written.body.size() < kBodyBudgetBytes);
  written.cited = std::move(cited);
  // Counts only the claims refused before any cut.
  written.refused = outcome.refused.size();
  written.cut = cut;
  written.accepted = texts.size();
  outcome.written = std::move(written);
  return outcome;
}

}  // namespace vesk_relate::profile
