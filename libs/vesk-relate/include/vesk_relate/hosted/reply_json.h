#pragma once
// Reading the JSON a model writes after a prefill: the prefill put back, the object cut out of
// any prose around it, and a reply that stopped in the middle of an array mended.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vesk_relate::hosted {

// The prefill followed by the reply, unless the reply (after leading white space) already opens
// the object itself: an opening brace, white space, and the member name in double quotes.
std::string glue_prefill(std::string_view reply, std::string_view prefill, std::string_view member);

// The span from the first opening brace to the last closing brace, parsed, or parsed after
// `repair`; none when there is no such span or neither parses.
std::optional<nlohmann::json> reply_object(std::string_view reply);

// The array under `member` of the reply object; none when there is none.
std::optional<nlohmann::json> json_array(std::string_view reply, std::string_view member);

// Cuts after the last "}," (dropping a partial item after it) and appends the closers that are
// missing: square brackets while more are open than closed, then braces. Brackets inside strings
// count too. Enough for an object of arrays of flat objects, which is what the prompts ask for.
std::string repair(std::string_view text);

}  // namespace vesk_relate::hosted
