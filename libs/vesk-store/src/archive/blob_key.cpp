#include "blob_key.h"

#include <blake3.h>

namespace vesk_store::archive::detail {

BlobKey blob_key(std::string_view text) noexcept {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, text.data(), text.size());
  BlobKey key{};
  blake3_hasher_finalize(&hasher, key.data(), key.size());
  return key;
}

}  // namespace vesk_store::archive::detail
