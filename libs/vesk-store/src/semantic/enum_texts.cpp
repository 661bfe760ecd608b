// Texts of the semantic and work-scope enumerations, in declaration order.

#include <array>
#include <ostream>

#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/specificity.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"

namespace vesk_store {
namespace {

template <class E, std::size_t N>
std::optional<E> parse_in(const std::array<std::string_view, N>& texts, std::string_view text) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return E(static_cast<typename E::Value>(i));
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 8> kStateClassTexts = {"event", "decision", "belief", "commitment", "blocker", "open_question", "outcome", "policy_signal"};
constexpr std::array<std::string_view, 3> kAuthorityTexts = {"inferred", "observed", "user_asserted"};
constexpr std::array<std::string_view, 7> kEpistemicStatusTexts = {"supported", "weakly_supported", "contradicted", "ambiguous", "stale", "withdrawn", "policy_unknown"};
constexpr std::array<std::string_view, 9> kTransitionKindTexts = {"created", "reinforced", "contradicted", "superseded", "advanced", "blocked", "resolved", "reopened", "invalidated"};
constexpr std::array<std::string_view, 3> kSpecificityTexts = {"explicit", "session_project", "unresolved"};

}  // namespace

namespace semantic_state {

std::optional<StateClass> StateClass::parse(std::string_view text) noexcept { return parse_in<StateClass>(kStateClassTexts, text); }
std::string_view StateClass::text() const noexcept { return kStateClassTexts[value_]; }
std::ostream& operator<<(std::ostream& os, StateClass value) { return os << value.text(); }

}  // namespace semantic_state

namespace semantic_state {

std::optional<Authority> Authority::parse(std::string_view text) noexcept { return parse_in<Authority>(kAuthorityTexts, text); }
std::string_view Authority::text() const noexcept { return kAuthorityTexts[value_]; }
std::ostream& operator<<(std::ostream& os, Authority value) { return os << value.text(); }

}  // namespace semantic_state

namespace semantic_state {

std::optional<EpistemicStatus> EpistemicStatus::parse(std::string_view text) noexcept { return parse_in<EpistemicStatus>(kEpistemicStatusTexts, text); }
std::string_view EpistemicStatus::text() const noexcept { return kEpistemicStatusTexts[value_]; }
std::ostream& operator<<(std::ostream& os, EpistemicStatus value) { return os << value.text(); }

}  // namespace semantic_state

namespace semantic_state {

std::optional<TransitionKind> TransitionKind::parse(std::string_view text) noexcept { return parse_in<TransitionKind>(kTransitionKindTexts, text); }
std::string_view TransitionKind::text() const noexcept { return kTransitionKindTexts[value_]; }
std::ostream& operator<<(std::ostream& os, TransitionKind value) { return os << value.text(); }

}  // namespace semantic_state

namespace context {

std::optional<Specificity> Specificity::parse(std::string_view text) noexcept { return parse_in<Specificity>(kSpecificityTexts, text); }
std::string_view Specificity::text() const noexcept { return kSpecificityTexts[value_]; }
std::ostream& operator<<(std::ostream& os, Specificity value) { return os << value.text(); }

}  // namespace context

}  // namespace vesk_store
