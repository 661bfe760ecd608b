#pragma once
// Texts inside debug forms: quoted and escaped the way a derived debug form writes them.

#include <string>
#include <string_view>

namespace vesk_base {

// `"a\"b\n"` for a"b<LF>: quotes, backslashes and control characters escaped, the rest verbatim.
std::string debug_quoted(std::string_view text);

}  // namespace vesk_base
