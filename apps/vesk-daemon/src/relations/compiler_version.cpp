// The context compiler's version text.

#include "vesk_daemon/relations/compiler_version.h"

namespace vesk_daemon {

// The digest is over "vesk-context-compiler-v1", a zero byte, and the compiler's parameters as
// little-endian 64-bit integers: 600, 45 days in ms, 200, 4, 7 days in ms, 64. The daemon does not
// link a BLAKE3 implementation, so the digest's first 12 digits stand here; the tests recompute
// them from those bytes. Any change of a parameter must change this text.
std::string_view compiler_version() noexcept {
  static constexpr std::string_view kVersion = "context-v1+d5a4ae3802a2";
  static_assert(kVersion.size() == 23);
  return kVersion;
}

}  // namespace vesk_daemon
