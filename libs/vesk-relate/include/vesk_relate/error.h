#pragma once
// The one error type of relation extraction and the profile writer.

#include <string_view>

#include "vesk_http/client_error.h"

namespace vesk_relate {

struct RelateErrorTexts {
  static constexpr std::string_view disabled = "relation extraction is off";
};

// Disabled ("relation extraction is off"), Network ("network: {}") or Protocol ("unexpected
// reply: {}"). No function of this library returns Disabled.
using RelateError = vesk_http::ClientError<RelateErrorTexts>;

}  // namespace vesk_relate
