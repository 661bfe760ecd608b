#pragma once
// A receipt route as the route column holds it.

#include <cstdint>
#include <utility>

#include "vesk_types/delivery_codes.h"

namespace vesk_engine_store::detail {

constexpr std::int64_t stored(vesk_types::delivery::ReceiptRoute route) noexcept { return std::to_underlying(route); }

}  // namespace vesk_engine_store::detail
