// The words a relation is read with between its two ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk_daemon::socket::reads {

// The relation word as given, except that "other" shows the model's own words: the string under
// "verbatim" when the metadata is a JSON object that holds one.
std::string relation_phrase(std::string_view word, const std::optional<std::string>& metadata);

}  // namespace vesk_daemon::socket::reads
