// Fuzzes the reader of an embeddings reply. The first byte picks the chunk's label count (1 to 4)
// and the vector length (1 to 4), so that the fuzzer can also reach replies that succeed; the rest
// is the body. No crash, no escaping exception; a success holds one vector of the length per label.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chunk_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t labels = 1 + data[0] % 4;
  const std::size_t dim = 1 + (data[0] / 4) % 4;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto vectors = vesk_embed::hosted::read_chunk_reply(body, labels, dim);
  if (vectors) {
    if (vectors->size() != labels) __builtin_trap();
    for (const auto& vector : *vectors)
      if (vector.size() != dim) __builtin_trap();
  }
  return 0;
}
