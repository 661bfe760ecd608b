#pragma once
// The skip codes the archive stores, as the blocklist tests expect them.

#include <cstdint>

#include "vesk_store/archive/skip_reason.h"

namespace vesk_store::testing {

inline constexpr std::uint8_t kAllowed = archive::skip_allowed;
constexpr std::uint8_t code(archive::SkipReason r) { return archive::index_of(r); }

}  // namespace vesk_store::testing
