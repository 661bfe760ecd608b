// Names of the merge and rename outcomes, for logs and test messages.

#include <ostream>
#include <string_view>
#include <variant>

#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/merges/rename_outcome.h"

namespace vesk_store::knowledge {

namespace {
// Inherits every lambda passed in and brings all their call operators into one overload set, so
// std::visit calls the lambda whose parameter matches the alternative the variant holds.
template <class... Fs>
struct Overload : Fs... {
  using Fs::operator()...;
};
// Deduction guide: lets Overload{...} take its base types from the lambdas, which have no names to
// write out.
template <class... Fs>
Overload(Fs...) -> Overload<Fs...>;
}  // namespace

std::string_view MergeOutcome::name() const noexcept {
  // Each lambda returns a view of a string literal, so the view never dangles; an alternative
  // added to the variant without a lambda here stops this from compiling.
  return std::visit(Overload{
                        [](const Merged&) { return std::string_view("Merged"); },
                        [](const NotOpen&) { return std::string_view("NotOpen"); },
                        [](const AlreadyRetired&) { return std::string_view("AlreadyRetired"); },
                        [](const KeepNotInPair&) { return std::string_view("KeepNotInPair"); },
                    },
                    value_);
}

std::ostream& operator<<(std::ostream& os, const MergeOutcome& outcome) {
  os << outcome.name();
  // Only a merge that happened prints the two node ids after its name; every other outcome prints
  // its name alone.
  if (outcome.is<MergeOutcome::Merged>()) {
    const auto& m = outcome.get<MergeOutcome::Merged>();
    os << "(survivor " << m.survivor << ", loser " << m.loser << ")";
  }
  return os;
}

std::string_view RenameOutcome::name() const noexcept {
  return std::visit(Overload{
                        [](const Renamed&) { return std::string_view("Renamed"); },
                        [](const Taken&) { return std::string_view("Taken"); },
                        [](const NameRetired&) { return std::string_view("NameRetired"); },
                        [](const Unchanged&) { return std::string_view("Unchanged"); },
                        [](const EmptyName&) { return std::string_view("EmptyName"); },
                        [](const Gone&) { return std::string_view("Gone"); },
                    },
                    value_);
}

std::ostream& operator<<(std::ostream& os, const RenameOutcome& outcome) {
  os << outcome.name();
  // Of the rename outcomes, only Taken prints a detail: its other field, in parentheses after the
  // name.
  if (outcome.is<RenameOutcome::Taken>()) os << "(" << outcome.get<RenameOutcome::Taken>().other << ")";
  return os;
}

}  // namespace vesk_store::knowledge
