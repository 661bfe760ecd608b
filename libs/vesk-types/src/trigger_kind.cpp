// The stored texts of the trigger kinds.
#include "vesk_types/trigger_kind.h"

#include <ostream>

#include "vesk_base/enum_table.h"

namespace vesk_types {
namespace {

constexpr auto kTexts = vesk_base::enum_table<TriggerKind::Value>({
    {TriggerKind::app_switch, "app_switch"},
    {TriggerKind::ax_change, "ax_change"},
    {TriggerKind::input_pause, "input_pause"},
    {TriggerKind::periodic_floor, "periodic_floor"},
    {TriggerKind::stream_resume, "stream_resume"},
    {TriggerKind::manual, "manual"},
});
static_assert(kTexts.size() == TriggerKind::count);

}  // namespace

std::optional<TriggerKind> TriggerKind::parse(std::string_view text) noexcept {
  return kTexts.parse(text).transform([](TriggerKind::Value v) { return TriggerKind(v); });
}

std::string_view TriggerKind::text() const noexcept { return kTexts.text(value_); }

std::ostream& operator<<(std::ostream& os, TriggerKind kind) { return os << kind.text(); }

}  // namespace vesk_types
