#pragma once
// Reading the reply to one chunk: one vector per label of the chunk, placed by its index.

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "vesk_embed/embedder.h"

namespace vesk_embed::hosted {

std::expected<std::vector<Vector>, EmbedError> read_chunk_reply(std::string_view body, std::size_t labels,
                                                                std::size_t dim);

}  // namespace vesk_embed::hosted
