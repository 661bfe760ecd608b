// Reading the entities and relations of a relation reply.

#include "vesk_relate/hosted/parse.h"

#include <nlohmann/json.hpp>

#include "vesk_base/unicode.h"
#include "vesk_relate/canonical.h"
#include "vesk_relate/hosted/reply_json.h"

namespace vesk_relate::hosted {
namespace {

namespace unicode = vesk_base::unicode;
using nlohmann::json;

// The member if it is a string, else none.
const std::string* string_member(const json& object, std::string_view name) {
  // Gives nullptr both for a missing member and for a member of any other type, so a number or
  // null where text belongs is treated as absent.
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

// The member "confidence" as a number; 0 when it is missing or not a number.
double confidence_of(const json& object) {
  const auto found = object.find("confidence");
  // An item without a numeric confidence counts as 0, so it falls below any positive
  // min_confidence.
  if (found == object.end() || !found->is_number()) return 0;
  return found->get<double>();
}

// An absent member becomes the empty string, so a missing type leaves the field empty instead of
// rejecting the item.
std::string trimmed_lower(const std::string* text) {
  return text == nullptr ? std::string() : unicode::to_lower(unicode::trim(*text));
}

}  // namespace

// Each item of "relations" meets three checks in order, and the first it fails is the one counter
// it raises. Missing or non-string src, dst or relation is malformed. Blank or equal trimmed src
// and dst is degenerate. Confidence under min_confidence is below_confidence. E.g. {"src":"
// A","dst":"A ","relation":"owns"} trims to A and A and counts as degenerate.
std::pair<std::vector<Relation>, ParseDrops> parse_relations_counted(std::string_view reply, double min_confidence) {
  std::vector<Relation> relations;
  ParseDrops drops;
  const auto array = json_array(reply, "relations");
  // An unparsable reply or one without a "relations" array leaves every counter at zero,
  // relations_seen included.
  if (!array) return {std::move(relations), drops};
  drops.relations_seen = array->size();
  for (const json& item : *array) {
    const std::string* src = item.is_object() ? string_member(item, "src") : nullptr;
    const std::string* dst = item.is_object() ? string_member(item, "dst") : nullptr;
    const std::string* verb = item.is_object() ? string_member(item, "relation") : nullptr;
    if (src == nullptr || dst == nullptr || verb == nullptr) {
      ++drops.relations_malformed;
      continue;
    }
    const std::string_view s = unicode::trim(*src);
    const std::string_view d = unicode::trim(*dst);
    if (s.empty() || d.empty() || s == d) {
      ++drops.relations_degenerate;
      continue;
    }
    const double confidence = confidence_of(item);
    if (confidence < min_confidence) {
      ++drops.relations_below_confidence;
      continue;
    }
    // The verb goes through canonical, so a verb outside the table is stored under "other" with
    // its written text in relation_text.
    CanonicalVerb canon = canonical(*verb);
    relations.push_back(Relation{
        .src = std::string(s),
        .dst = std::string(d),
        .relation = std::move(canon.name),
        .relation_text = std::move(canon.text),
        .src_type = trimmed_lower(string_member(item, "src_type")),
        .dst_type = trimmed_lower(string_member(item, "dst_type")),
        .confidence = confidence,
    });
  }
  return {std::move(relations), drops};
}

// Relations and entities are each read from the same reply on their own. A reply without an
// "entities" array still returns its relations, and the entity counters stay zero.
std::pair<Extraction, ParseDrops> parse_extraction(std::string_view reply, double min_confidence) {
  auto [relations, drops] = parse_relations_counted(reply, min_confidence);
  Extraction extraction;
  extraction.relations = std::move(relations);
  const auto array = json_array(reply, "entities");
  if (!array) return {std::move(extraction), drops};
  drops.entities_seen = array->size();
  for (const json& item : *array) {
    const std::string* label = item.is_object() ? string_member(item, "label") : nullptr;
    const std::string* kind = item.is_object() ? string_member(item, "kind") : nullptr;
    if (label == nullptr || kind == nullptr) {
      ++drops.entities_rejected;
      continue;
    }
    const std::string_view trimmed = unicode::trim(*label);
    // Length is counted in Unicode scalars after trimming. The check comes before the confidence
    // test, so an overlong label counts as too_long even when its confidence is low.
    if (unicode::count_scalars(trimmed) > kMaxLabelChars) {
      ++drops.entities_too_long;
      continue;
    }
    const double confidence = confidence_of(item);
    // A blank label or a low confidence shares the rejected counter with a missing label or kind.
    if (trimmed.empty() || confidence < min_confidence) {
      ++drops.entities_rejected;
      continue;
    }
    // A missing or unrecognised lifecycle becomes Lifecycle::Open.
    const std::string* lifecycle = string_member(item, "lifecycle");
    extraction.entities.push_back(Entity{
        .label = std::string(trimmed),
        .kind = trimmed_lower(kind),
        .lifecycle = kLifecycles.parse(trimmed_lower(lifecycle)).value_or(Lifecycle::Open),
        .confidence = confidence,
    });
  }
  return {std::move(extraction), drops};
}

}  // namespace vesk_relate::hosted
