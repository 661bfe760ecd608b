// Registering the model a node's vectors are computed with.

#include <cstdint>
#include <string_view>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<void> EmbeddingsWrites::register_embedding_model(std::string_view model, std::string_view revision,
                                                        std::int64_t dim, std::string_view normalization,
                                                        std::int64_t now_ms) {
  // The hosted service tokenises for us and returns mean-pooled vectors of its own length limit.
  VESK_TRY(connection().execute(
      "INSERT INTO embedding_models (model, revision, dim, normalization, tokenizer, pooling, max_tokens, "
      "added_at_ms) VALUES (?1, ?2, ?3, ?4, 'provider', 'mean', 8192, ?5) ON CONFLICT (model) DO NOTHING",
      model, revision, dim, normalization, now_ms));
  return {};
}

}  // namespace vesk_store::detail
