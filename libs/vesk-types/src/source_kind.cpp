#include "vesk_types/source_kind.h"

#include <array>
#include <ostream>

namespace vesk_types {
namespace {

constexpr std::array<std::string_view, SourceKind::count> kTexts = {"ax", "ocr", "url", "user", "agent_session"};

}  // namespace

std::optional<SourceKind> SourceKind::parse(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (kTexts[i] == text) return SourceKind(static_cast<Value>(i));
  return std::nullopt;
}

std::string_view SourceKind::text() const noexcept { return kTexts[value_]; }

std::ostream& operator<<(std::ostream& os, SourceKind kind) { return os << kind.text(); }

}  // namespace vesk_types
