#pragma once
// The one error type of the label embedder.

#include <string_view>

#include "vesk_http/client_error.h"

namespace vesk_embed {

struct EmbedErrorTexts {
  static constexpr std::string_view disabled = "cloud embeddings are off";
};

// Disabled ("cloud embeddings are off"), Network ("network: {}") or Protocol ("unexpected reply:
// {}"). The hosted embedder never returns Disabled.
using EmbedError = vesk_http::ClientError<EmbedErrorTexts>;

}  // namespace vesk_embed
