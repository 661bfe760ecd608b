// Reading a relation's own words out of its metadata.
#include "socket/reads/relation_phrase.h"

#include <nlohmann/json.hpp>

namespace vesk_daemon::socket::reads {

std::string relation_phrase(std::string_view word, const std::optional<std::string>& metadata) {
  if (word != "other" || !metadata) return std::string(word);
  const auto parsed = nlohmann::json::parse(*metadata, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::string(word);
  const auto verbatim = parsed.find("verbatim");
  if (verbatim == parsed.end() || !verbatim->is_string()) return std::string(word);
  return verbatim->get<std::string>();
}

}  // namespace vesk_daemon::socket::reads
