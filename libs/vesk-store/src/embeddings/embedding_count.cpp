// How many labels hold a vector of one model.

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::int64_t> EmbeddingsReads::embedding_count(std::string_view model) {
  const auto count = VESK_TRY(connection().one<std::int64_t>("SELECT count(*) FROM node_embeddings WHERE model = ?1", model));
  return count.value_or(0);
}

}  // namespace vesk_store::detail
