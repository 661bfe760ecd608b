// Texts of the semantic and work-scope enumerations, as the tables store them.

#include <optional>
#include <ostream>
#include <string_view>

#include "vesk_base/enum_table.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/specificity.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"

namespace vesk_store {
namespace {

using context::Specificity;
using semantic_state::Authority;
using semantic_state::EpistemicStatus;
using semantic_state::StateClass;
using semantic_state::TransitionKind;

// Each state class is paired with the text the semantic tables store. Both parse and text below go
// through this table, so changing a spelling here changes what is written and what stored rows
// must hold to be read back.
constexpr auto kStateClasses = vesk_base::enum_table<StateClass::Value>({
    {StateClass::event, "event"},
    {StateClass::decision, "decision"},
    {StateClass::belief, "belief"},
    {StateClass::commitment, "commitment"},
    {StateClass::blocker, "blocker"},
    {StateClass::open_question, "open_question"},
    {StateClass::outcome, "outcome"},
    {StateClass::policy_signal, "policy_signal"},
});
// The build fails when the number of entries differs from the enumeration's count.
static_assert(kStateClasses.size() == StateClass::count);

// record_semantic_transition parses the stored authority of the current version and compares it
// with the candidate's, so 'user_asserted' must read back as the value it was written from.
constexpr auto kAuthorities = vesk_base::enum_table<Authority::Value>({
    {Authority::inferred, "inferred"},
    {Authority::observed, "observed"},
    {Authority::user_asserted, "user_asserted"},
});
static_assert(kAuthorities.size() == Authority::count);

// These texts go into both semantic_states and claims rows. A stored status outside this table
// makes current_semantic_state refuse the row.
constexpr auto kEpistemicStatuses = vesk_base::enum_table<EpistemicStatus::Value>({
    {EpistemicStatus::supported, "supported"},
    {EpistemicStatus::weakly_supported, "weakly_supported"},
    {EpistemicStatus::contradicted, "contradicted"},
    {EpistemicStatus::ambiguous, "ambiguous"},
    {EpistemicStatus::stale, "stale"},
    {EpistemicStatus::withdrawn, "withdrawn"},
    {EpistemicStatus::policy_unknown, "policy_unknown"},
});
static_assert(kEpistemicStatuses.size() == EpistemicStatus::count);

// read_differentials splices these texts into its statement as quoted literals, so each must stay
// a plain word with no quote in it.
constexpr auto kTransitionKinds = vesk_base::enum_table<TransitionKind::Value>({
    {TransitionKind::created, "created"},
    {TransitionKind::reinforced, "reinforced"},
    {TransitionKind::contradicted, "contradicted"},
    {TransitionKind::superseded, "superseded"},
    {TransitionKind::advanced, "advanced"},
    {TransitionKind::blocked, "blocked"},
    {TransitionKind::resolved, "resolved"},
    {TransitionKind::reopened, "reopened"},
    {TransitionKind::invalidated, "invalidated"},
});
static_assert(kTransitionKinds.size() == TransitionKind::count);

// The enumerator explicit_ is stored as "explicit", without the trailing underscore.
constexpr auto kSpecificities = vesk_base::enum_table<Specificity::Value>({
    {Specificity::explicit_, "explicit"},
    {Specificity::session_project, "session_project"},
    {Specificity::unresolved, "unresolved"},
});
static_assert(kSpecificities.size() == Specificity::count);

// The wrapper of a parsed value; none stays none.
template <class E, class Table>
std::optional<E> parse_in(const Table& table, std::string_view text) noexcept {
  // table.parse yields the bare enumerator, which is wrapped in E. Text not in the table yields
  // none, and the readers turn that into an invalid error.
  if (auto value = table.parse(text)) return E(*value);
  return std::nullopt;
}

}  // namespace

namespace semantic_state {

// Gives none for a text missing from kStateClasses. It never throws.
std::optional<StateClass> StateClass::parse(std::string_view text) noexcept {
  return parse_in<StateClass>(kStateClasses, text);
}
std::string_view StateClass::text() const noexcept { return kStateClasses.text(value_); }
// Streams the stored text, so logs and test output show the same word the table holds.
std::ostream& operator<<(std::ostream& os, StateClass value) { return os << value.text(); }

std::optional<Authority> Authority::parse(std::string_view text) noexcept {
  return parse_in<Authority>(kAuthorities, text);
}
std::string_view Authority::text() const noexcept { return kAuthorities.text(value_); }
std::ostream& operator<<(std::ostream& os, Authority value) { return os << value.text(); }

std::optional<EpistemicStatus> EpistemicStatus::parse(std::string_view text) noexcept {
  return parse_in<EpistemicStatus>(kEpistemicStatuses, text);
}
std::string_view EpistemicStatus::text() const noexcept { return kEpistemicStatuses.text(value_); }
std::ostream& operator<<(std::ostream& os, EpistemicStatus value) { return os << value.text(); }

std::optional<TransitionKind> TransitionKind::parse(std::string_view text) noexcept {
  return parse_in<TransitionKind>(kTransitionKinds, text);
}
std::string_view TransitionKind::text() const noexcept { return kTransitionKinds.text(value_); }
std::ostream& operator<<(std::ostream& os, TransitionKind value) { return os << value.text(); }

}  // namespace semantic_state

namespace context {

// Specificity follows the same table lookup as the semantic enumerations, under the context
// namespace.
std::optional<Specificity> Specificity::parse(std::string_view text) noexcept {
  return parse_in<Specificity>(kSpecificities, text);
}
std::string_view Specificity::text() const noexcept { return kSpecificities.text(value_); }
std::ostream& operator<<(std::ostream& os, Specificity value) { return os << value.text(); }

}  // namespace context

}  // namespace vesk_store
