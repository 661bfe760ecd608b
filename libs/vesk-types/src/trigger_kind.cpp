#include "vesk_types/trigger_kind.h"

#include <array>
#include <ostream>

namespace vesk_types {
namespace {

constexpr std::array<std::string_view, TriggerKind::count> kTexts = {
    "app_switch", "ax_change", "input_pause", "periodic_floor", "stream_resume", "manual",
};

}  // namespace

std::optional<TriggerKind> TriggerKind::parse(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (kTexts[i] == text) return TriggerKind(static_cast<Value>(i));
  return std::nullopt;
}

std::string_view TriggerKind::text() const noexcept { return kTexts[value_]; }

std::ostream& operator<<(std::ostream& os, TriggerKind kind) { return os << kind.text(); }

}  // namespace vesk_types
