#pragma once
// The binding's error as the store's error value.

#include <expected>
#include <utility>

#include "vesk_base/sqlite/error.h"
#include "vesk_store/error.h"

namespace vesk_engine_store::detail {

inline std::unexpected<vesk_store::Error> fail(vesk_base::sqlite::Error e) {
  return std::unexpected(vesk_store::Error(std::move(e)));
}
inline std::unexpected<vesk_store::Error> fail(vesk_store::Error e) { return std::unexpected(std::move(e)); }

}  // namespace vesk_engine_store::detail
