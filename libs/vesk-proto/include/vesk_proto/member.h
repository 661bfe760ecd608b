#pragma once
// Declarative member tables. Every request op, reply kind and record lists its members once, in
// declaration order, as a static `members()` tuple; reading, writing, debug text and equality of
// every message are derived from these tables by the shared codec. The message's header declares
// members(); its table is defined in the matching header under tables/, which only the codec's
// users include (a table instantiates a tuple of every member's type in each file that sees it).
//
//   struct Renamed {                                  // in replies_ask.h
//     static constexpr std::string_view wire = "renamed", variant = "Renamed";
//     std::int64_t node_id = 0;
//     std::optional<std::string> previous;
//     static constexpr auto members();
//     bool operator==(const Renamed&) const = default;
//   };
//
//   constexpr auto response_kinds::Renamed::members() {  // in tables/replies_ask.h
//     return std::tuple{required("node_id", &Renamed::node_id), optional("previous", &Renamed::previous)};
//   }
//
// Supported member types: bool, std::string, std::int64_t, std::uint64_t (a count, "usize"),
// std::uint32_t, std::uint16_t, std::uint8_t, double, std::optional<T>, std::vector<T>,
// std::pair / std::tuple (fixed-length arrays), ClaimJudgement, and any record type that has
// `record_name` and `members()`.

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

namespace vesk_server::proto {

enum class Absent : unsigned char {
  required,   // must be present (and not null)
  optional,   // absent and null both mean "not given"; the member is a std::optional
  defaulted,  // absent means the value the record is initialised with; null is refused
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Whether T is exactly one of a message variant's alternatives. A request or reply is built in
// place from its one op or kind: the variant's converting constructor would weigh every
// alternative again in each file that builds a message.
template <class T, class Variant>
inline constexpr bool is_alternative_v = false;
template <class T, class... Ts>
inline constexpr bool is_alternative_v<T, std::variant<Ts...>> = (std::is_same_v<T, Ts> || ...);

template <class Rec, class T>
struct Member {
  using record_type = Rec;
  using value_type = T;

  std::string_view name;
  T Rec::*ptr;
  Absent absent = Absent::required;
  bool omit_when_absent = false;  // the writer leaves it out when it is none or an empty list
  bool kept_in_array = false;     // the array form must carry it, even when it is optional
  bool sensitive = false;         // never shown in debug text or diagnostics
  std::string_view type_name{};   // replaces the type's own name in error texts ("u64")

  constexpr Member omitted_when_absent() const { Member m = *this; m.omit_when_absent = true; return m; }
  constexpr Member kept_in_array_form() const { Member m = *this; m.kept_in_array = true; return m; }
  constexpr Member secret() const { Member m = *this; m.sensitive = true; return m; }
  constexpr Member named_type(std::string_view n) const { Member m = *this; m.type_name = n; return m; }

  const T& get(const Rec& r) const { return r.*ptr; }
  T& get(Rec& r) const { return r.*ptr; }
};

template <class Rec, class T>
constexpr Member<Rec, T> required(std::string_view name, T Rec::*ptr) {
  static_assert(!is_optional<T>::value, "an optional member is declared with optional()");
  return Member<Rec, T>{name, ptr, Absent::required};
}

template <class Rec, class T>
constexpr Member<Rec, T> optional(std::string_view name, T Rec::*ptr) {
  static_assert(is_optional<T>::value, "optional() takes a std::optional member");
  return Member<Rec, T>{name, ptr, Absent::optional};
}

template <class Rec, class T>
constexpr Member<Rec, T> defaulted(std::string_view name, T Rec::*ptr) {
  static_assert(!is_optional<T>::value, "an optional member is declared with optional()");
  return Member<Rec, T>{name, ptr, Absent::defaulted};
}

}  // namespace vesk_server::proto
