#pragma once
// A failure of question planning, as the sentence the user reads.

#include <expected>
#include <string>
#include <string_view>

namespace vesk_answer::hosted {

inline std::unexpected<std::string> sentence(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace vesk_answer::hosted
