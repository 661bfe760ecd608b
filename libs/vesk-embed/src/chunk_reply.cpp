// The reply of one embedding request, checked item by item.

#include "chunk_reply.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace vesk_embed::hosted {
namespace {

// A number of the reply as a 32-bit float: a value beyond the float range becomes an infinity (a
// plain cast of it would be undefined), which the similarity code already treats as no match.
float to_float(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

}  // namespace

std::expected<std::vector<Vector>, EmbedError> read_chunk_reply(std::string_view body, std::size_t labels,
                                                                std::size_t dim) {
  using nlohmann::json;
  const auto fail = [](std::string message) { return std::unexpected(EmbedError::protocol(std::move(message))); };
  const json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) return fail("not JSON");
  const auto data = value.is_object() ? value.find("data") : value.end();
  if (!value.is_object() || data == value.end() || !data->is_array()) return fail("no data array");

  std::vector<std::optional<Vector>> slots(labels);
  for (const json& item : *data) {
    const auto index = item.is_object() ? item.find("index") : item.end();
    // An integer that is not negative ("-0" included); 1.5 and -1 are not indices.
    const auto is_index = [](const json& v) {
      return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    };
    if (!item.is_object() || index == item.end() || !is_index(*index))
      return fail("an item had no index");
    const auto embedding = item.find("embedding");
    if (embedding == item.end() || !embedding->is_array()) return fail("an item had no embedding");
    Vector vector;
    vector.reserve(embedding->size());
    for (const json& x : *embedding)
      if (x.is_number()) vector.push_back(to_float(x.get<double>()));
    if (vector.size() != dim) return fail(fmt::format("expected {} dimensions, got {}", dim, vector.size()));
    const auto at = index->get<std::uint64_t>();
    if (at >= labels) return fail("index out of range");
    slots[at] = std::move(vector);  // a later item of the same index replaces it
  }

  std::vector<Vector> vectors;
  vectors.reserve(labels);
  for (auto& slot : slots) {
    if (!slot) return fail("the provider skipped an item");
    vectors.push_back(std::move(*slot));
  }
  return vectors;
}

}  // namespace vesk_embed::hosted
