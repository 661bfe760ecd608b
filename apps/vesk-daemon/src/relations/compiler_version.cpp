// The context compiler's version text.

#include "vesk_daemon/relations/compiler_version.h"

#include <cstdint>
#include <string>

#include "vesk_types/blake3.h"

namespace vesk_daemon {

namespace {

std::string computed_version() {
  vesk_types::Blake3 hash;
  hash.bytes("vesk-context-compiler-v1").byte(0);
  // The compiler's parameters: the token budget, the staleness limit (45 days), the global
  // candidates, the candidates per open-item type, the resolution window (7 days), the sources
  // checked per node.
  for (const std::uint64_t parameter : {600ULL, 3'888'000'000ULL, 200ULL, 4ULL, 604'800'000ULL, 64ULL}) {
    hash.le64(parameter);
  }
  const auto digest = hash.digest();
  return "context-v1+" + vesk_types::lower_hex(digest).substr(0, 12);
}

}  // namespace

std::string_view compiler_version() noexcept {
  // Computed once for the process; a static's initialisation is safe from any thread.
  static const std::string version = computed_version();
  return version;
}

}  // namespace vesk_daemon
