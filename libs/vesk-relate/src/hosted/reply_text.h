#pragma once
// The text of a Messages API reply body: its first text block, or the failure the body stands for.

#include <expected>
#include <string>
#include <string_view>

#include "vesk_relate/error.h"

namespace vesk_relate::hosted {

std::expected<std::string, RelateError> reply_text(std::string_view body);

}  // namespace vesk_relate::hosted
