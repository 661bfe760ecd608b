// The stored texts of the source kinds.
#include "vesk_types/source_kind.h"

#include <ostream>

#include "vesk_base/enum_table.h"

namespace vesk_types {
namespace {

constexpr auto kTexts = vesk_base::enum_table<SourceKind::Value>({
    {SourceKind::ax, "ax"},
    {SourceKind::ocr, "ocr"},
    {SourceKind::url, "url"},
    {SourceKind::user, "user"},
    {SourceKind::agent_session, "agent_session"},
});
static_assert(kTexts.size() == SourceKind::count);

}  // namespace

std::optional<SourceKind> SourceKind::parse(std::string_view text) noexcept {
  return kTexts.parse(text).transform([](SourceKind::Value v) { return SourceKind(v); });
}

std::string_view SourceKind::text() const noexcept { return kTexts.text(value_); }

std::ostream& operator<<(std::ostream& os, SourceKind kind) { return os << kind.text(); }

}  // namespace vesk_types
