#pragma once
// The context compiler's version text, stored with every context package.

#include <string_view>

namespace vesk_daemon {

// "context-v1+" and the first 12 hexadecimal digits of the BLAKE3 digest of the compiler's name
// and its fixed parameters. The same for the whole process; any thread may ask at any time.
std::string_view compiler_version() noexcept;

}  // namespace vesk_daemon
