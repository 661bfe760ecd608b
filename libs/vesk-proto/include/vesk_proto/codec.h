/*
 * Reads typed C++ values out of already-parsed json::Value trees, writes them as compact JSON and
 * renders a debug text, through one Codec<T> specialization per value type. Scalars, optionals,
 * vectors, pairs, tuples and records nest recursively, each level calling the Codec of its element
 * or member types. A record is handled through fields_of<R>, a compile-time array of type-erased
 * Field entries built from R::members(); the non-template functions declared here walk that array.
 * Every read returns false and leaves its message in `err`; Ctx carries the dialect, and only the
 * claim-judgement reader looks at it.
 */
#pragma once
// The shared codec (internal to the protocol; public so that tests and benchmarks can exercise
// records of their own): reads, writes and shows any request op, reply kind or record from its member
// table (see member.h). One set of type rules serves requests and replies; the two differ only in
// where their failures stand (the callers attach positions) and in the claim judgement's object
// form, whose value may be `{}` in a request.

#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vesk_proto/claim_judgement.h"
#include "vesk_proto/json_value.h"
#include "vesk_proto/json_write.h"
#include "vesk_proto/member.h"

namespace vesk_server::proto::codec {

// The request dialect is looser in one place: it also accepts `{}` as the value of a claim
// judgement's object form, where a reply needs null.
enum class Dialect : unsigned char { request, reply };

// Defaults to the reply dialect, the stricter of the two.
struct Ctx {
  Dialect dialect = Dialect::reply;
};

// Selects the record Codec below: any type with a `record_name` and a static `members()` table.
template <class T>
concept Record = requires {
  { T::record_name } -> std::convertible_to<std::string_view>;
  T::members();
};

// Calls `f(index, element)` once per tuple element in index order, with the index as an
// integral_constant so `f` can use it at compile time; for a 3-tuple that is f(0, get<0>), f(1,
// get<1>), f(2, get<2>).
template <class Tuple, class F>
constexpr void for_each_member(const Tuple& t, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}, std::get<I>(t)), ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// For a found `true` and expected "a string" this gives "invalid type: boolean `true`, expected a
// string".
inline std::string invalid_type(const json::Value& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json::describe(found), expected);
}

// Non-finite values are shown by name in debug text; only finite ones go through write_double, the
// same form the wire uses.
inline void debug_double(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
  } else {
    write_double(out, v);
  }
}

// Only declared: a member type without a specialization below does not compile.
template <class T>
struct Codec;

// ---- scalars ----

template <>
struct Codec<bool> {
  static std::string type_name() { return "a boolean"; }
  static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
  static void debug(std::string& out, bool v) { out += v ? "true" : "false"; }
  // The last parameter is an override for the expected-type name in error texts; only the integer
  // reader uses it. Only a JSON boolean is accepted, so 0 or 1 is refused.
  static bool read(const json::Value& v, bool& out, const Ctx&, std::string& err, std::string_view) {
    if (auto* b = std::get_if<bool>(&v.v)) {
      out = *b;
      return true;
    }
    err = invalid_type(v, type_name());
    return false;
  }
};

template <>
struct Codec<std::string> {
  static std::string type_name() { return "a string"; }
  static void write(std::string& out, const std::string& v) { write_string(out, v); }
  static void debug(std::string& out, const std::string& v) { json::append_debug_string(out, v); }
  // Only a JSON string is accepted; numbers are not converted to text.
  static bool read(const json::Value& v, std::string& out, const Ctx&, std::string& err, std::string_view) {
    if (auto* s = std::get_if<std::string>(&v.v)) {
      out = *s;
      return true;
    }
    err = invalid_type(v, type_name());
    return false;
  }
};

// The type name quoted in integer error texts; a 64-bit unsigned member is reported as "usize".
template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "usize";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
}

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
  static std::string type_name() { return std::string(integer_name<I>()); }
  static void write(std::string& out, I v) {
    // 24 bytes hold the longest 64-bit decimal (20 digits plus a sign), so to_chars always fits
    // and its error code is not checked.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
  }
  static void debug(std::string& out, I v) { write(out, v); }
  static bool read(const json::Value& v, I& out, const Ctx&, std::string& err, std::string_view name) {
    // A member may pass its own expected-type text; an empty one falls back to the width's name.
    if (name.empty()) name = integer_name<I>();
    // Non-negative literals arrive as u64 and are checked only against I's maximum: 300 for a u8
    // gives "invalid value: integer `300`, expected u8".
    if (auto* u = std::get_if<std::uint64_t>(&v.v)) {
      if (*u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        err = fmt::format("invalid value: integer `{}`, expected {}", *u, name);
        return false;
      }
      out = static_cast<I>(*u);
      return true;
    }
    // Negative literals arrive as i64 and are checked only against I's minimum, which is zero for
    // unsigned types, so -1 for a u32 is refused.
    if (auto* i = std::get_if<std::int64_t>(&v.v)) {
      if (*i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
        err = fmt::format("invalid value: integer `{}`, expected {}", *i, name);
        return false;
      }
      out = static_cast<I>(*i);
      return true;
    }
    // Doubles are refused even when whole: `3.0` for an integer member is an invalid type.
    err = invalid_type(v, name);
    return false;
  }
};

template <>
struct Codec<double> {
  static std::string type_name() { return "f64"; }
  static void write(std::string& out, double v) { write_double(out, v); }
  static void debug(std::string& out, double v) { debug_double(out, v); }
  // Integer literals are accepted as doubles too; a u64 above 2^53 is rounded by the conversion.
  static bool read(const json::Value& v, double& out, const Ctx&, std::string& err, std::string_view) {
    if (auto* d = std::get_if<double>(&v.v)) out = *d;
    else if (auto* u = std::get_if<std::uint64_t>(&v.v)) out = static_cast<double>(*u);
    else if (auto* i = std::get_if<std::int64_t>(&v.v)) out = static_cast<double>(*i);
    else {
      err = invalid_type(v, type_name());
      return false;
    }
    return true;
  }
};

template <>
struct Codec<ClaimJudgement> {
  // Names both accepted forms, the bare string and the single-key map.
  static std::string type_name() { return "string or map"; }
  static void write(std::string& out, ClaimJudgement v) { write_string(out, wire_name(v)); }
  static void debug(std::string& out, ClaimJudgement v) { out += debug_name(v); }
  static std::string unknown(std::string_view s) {
    return fmt::format("unknown variant `{}`, expected one of `fact_wrong`, `source_unsupported`, `stale`", s);
  }
  // Accepts "stale" or {"stale": null}; the name matches case-sensitively, and anything else gets
  // the list of the three wire names.
  static bool read(const json::Value& v, ClaimJudgement& out, const Ctx& ctx, std::string& err, std::string_view) {
    if (auto* s = std::get_if<std::string>(&v.v)) {
      auto j = claim_judgement_from_wire(*s);
      if (!j) {
        err = unknown(*s);
        return false;
      }
      out = *j;
      return true;
    }
    if (auto* o = std::get_if<json::Object>(&v.v)) {
      // An empty map or one with two keys is refused before its key is looked at.
      if (o->size() != 1) {
        err = "invalid value: map, expected map with a single key";
        return false;
      }
      const json::Member& m = o->front();
      auto j = claim_judgement_from_wire(m.name);
      if (!j) {
        err = unknown(m.name);
        return false;
      }
      // A unit variant carries null; a request may also carry an empty object.
      bool empty_object = ctx.dialect == Dialect::request && std::holds_alternative<json::Object>(m.value.v) &&
                          std::get<json::Object>(m.value.v).empty();
      // So {"stale": {}} reads in the request dialect, while a reply gives "invalid type: map,
      // expected unit variant".
      if (!m.value.is_null() && !empty_object) {
        err = invalid_type(m.value, "unit variant");
        return false;
      }
      out = *j;
      return true;
    }
    err = invalid_type(v, type_name());
    return false;
  }
};

// ---- composites ----

template <class T>
struct Codec<std::optional<T>> {
  // Errors name the inner type, since null itself never fails.
  static std::string type_name() { return Codec<T>::type_name(); }
  static void write(std::string& out, const std::optional<T>& v) {
    if (v) Codec<T>::write(out, *v);
    else out += "null";
  }
  static void debug(std::string& out, const std::optional<T>& v) {
    if (!v) {
      out += "None";
      return;
    }
    out += "Some(";
    Codec<T>::debug(out, *v);
    out.push_back(')');
  }
  static bool read(const json::Value& v, std::optional<T>& out, const Ctx& ctx, std::string& err,
                   std::string_view name) {
    // Only JSON null makes the optional empty; any other value must read as T, so a wrongly typed
    // value is still a fault.
    if (v.is_null()) {
      out.reset();
      return true;
    }
    // Read into a temporary so that a failed read leaves `out` as it was.
    T value{};
    if (!Codec<T>::read(v, value, ctx, err, name)) return false;
    out = std::move(value);
    return true;
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string type_name() { return "a sequence"; }
  static void write(std::string& out, const std::vector<T>& v) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.push_back(',');
      Codec<T>::write(out, v[i]);
    }
    out.push_back(']');
  }
  static void debug(std::string& out, const std::vector<T>& v) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      Codec<T>::debug(out, v[i]);
    }
    out.push_back(']');
  }
  static bool read(const json::Value& v, std::vector<T>& out, const Ctx& ctx, std::string& err,
                   std::string_view name) {
    auto* a = std::get_if<json::Array>(&v.v);
    if (!a) {
      err = invalid_type(v, type_name());
      return false;
    }
    // On a failure at element k, `out` keeps the k elements read before it.
    out.clear();
    out.reserve(a->size());
    for (const json::Value& e : *a) {
      T value{};
      if (!Codec<T>::read(e, value, ctx, err, name)) return false;
      out.push_back(std::move(value));
    }
    return true;
  }
};

// Given 3 and expected 2 this gives "invalid length 3, expected 2 elements in sequence"; an
// expected 1 drops the "s".
inline std::string elements_in_sequence(std::size_t given, std::size_t expected) {
  return fmt::format("invalid length {}, expected {} element{} in sequence", given, expected,
                     expected == 1 ? "" : "s");
}

// Fixed-length arrays: std::pair and std::tuple.
template <class Tup>
struct TupleCodec {
  static constexpr std::size_t N = std::tuple_size_v<Tup>;
  static std::string type_name() { return fmt::format("a tuple of size {}", N); }
  static void write(std::string& out, const Tup& v) {
    out.push_back('[');
    // A comma is added before every element but the first.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((out.append(I ? "," : ""), Codec<std::tuple_element_t<I, Tup>>::write(out, std::get<I>(v))), ...);
    }(std::make_index_sequence<N>{});
    out.push_back(']');
  }
  static void debug(std::string& out, const Tup& v) {
    out.push_back('(');
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((out.append(I ? ", " : ""), Codec<std::tuple_element_t<I, Tup>>::debug(out, std::get<I>(v))), ...);
    }(std::make_index_sequence<N>{});
    out.push_back(')');
  }
  static bool read(const json::Value& v, Tup& out, const Ctx& ctx, std::string& err, std::string_view) {
    auto* a = std::get_if<json::Array>(&v.v);
    if (!a) {
      err = invalid_type(v, type_name());
      return false;
    }
    bool ok = true;
    // Elements are read in order while `ok` holds, so `err` keeps the first fault; indices past
    // the array's end are skipped. A short array therefore reports element faults before its
    // length: [1] for a pair of integer and string reads element 0, then fails with "invalid
    // length 1, expected a tuple of size 2". Extra elements are never read: [1,"a",2] fails with
    // the in-sequence length text.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((ok = ok && (I >= a->size() ||
                    Codec<std::tuple_element_t<I, Tup>>::read((*a)[I], std::get<I>(out), ctx, err, {}))),
       ...);
    }(std::make_index_sequence<N>{});
    if (!ok) return false;
    if (a->size() < N) {
      err = fmt::format("invalid length {}, expected {}", a->size(), type_name());
      return false;
    }
    if (a->size() > N) {
      err = elements_in_sequence(a->size(), N);
      return false;
    }
    return true;
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> : TupleCodec<std::pair<A, B>> {};
template <class... Ts>
struct Codec<std::tuple<Ts...>> : TupleCodec<std::tuple<Ts...>> {};

// ---- member tables ----
//
// A record's table becomes an array of Fields once, at compile time: each names its member's value
// functions (one set per member type) and how to reach the member. Matching, writing and showing a
// record then run in codec.cpp over that array, compiled once, instead of being unrolled member by
// member in every file that reads or writes a message.

// The codec of one member type, reached through the member's address.
struct ValueOps {
  // Each pointer forwards to Codec<T> with the member reached as void*, so one non-template loop
  // can serve every member type.
  bool (*read)(const json::Value& v, void* out, const Ctx& ctx, std::string& err, std::string_view name);
  // Writes `name` and the value (an optional double writes null when it is not finite).
  void (*write_member)(ObjectWriter& w, std::string_view name, const void* value);
  void (*debug)(std::string& out, const void* value);
  // True for an empty optional or empty container; see is_absent below.
  bool (*is_absent)(const void* value);
  std::string (*type_name)();
};

// One member of a record, its type erased.
struct Field {
  // Name, absence rule and flags are copied from the member's entry in R::members().
  std::string_view name;
  Absent absent = Absent::required;
  bool omit_when_absent = false;
  bool kept_in_array = false;
  bool sensitive = false;
  std::string_view type_name{};
  // The member inside a record; the writers only read through it.
  void* (*at)(void* record) = nullptr;
  const ValueOps* ops = nullptr;
};

// Strings are never absent, even when empty; scalars never are either.
template <class T>
bool is_absent(const T& v) {
  if constexpr (is_optional<T>::value) return !v.has_value();
  else if constexpr (requires { v.empty(); } && !std::is_same_v<T, std::string>) return v.empty();
  else return false;
}

template <class T>
struct ValueOpsOf {
  static bool read(const json::Value& v, void* out, const Ctx& ctx, std::string& err, std::string_view name) {
    return Codec<T>::read(v, *static_cast<T*>(out), ctx, err, name);
  }
  static void write_member(ObjectWriter& w, std::string_view name, const void* value) {
    const T& v = *static_cast<const T*>(value);
    // An optional double goes through write_optional_double_member, which handles values that are
    // not finite; every other type writes its name and then its Codec output.
    if constexpr (std::is_same_v<T, std::optional<double>>) {
      write_optional_double_member(w, name, v);
    } else {
      w.name(name);
      Codec<T>::write(w.out(), v);
    }
  }
  static void debug(std::string& out, const void* value) { Codec<T>::debug(out, *static_cast<const T*>(value)); }
  static bool absent(const void* value) { return is_absent(*static_cast<const T*>(value)); }
  // One static table per member type, shared by every Field of that type across all records.
  static constexpr ValueOps ops{&read, &write_member, &debug, &absent, &Codec<T>::type_name};
};

template <class R, std::size_t I>
void* member_at(void* record) {
  // The member pointer comes out of members() at compile time, so members() must be usable in a
  // constant expression.
  constexpr auto ptr = std::get<I>(R::members()).ptr;
  return &(static_cast<R*>(record)->*ptr);
}

// Expands one Field per entry of R::members(); the ValueOps are chosen by the entry's value_type.
template <class R, std::size_t... I>
constexpr auto make_fields(std::index_sequence<I...>) {
  constexpr auto members = R::members();
  return std::array<Field, sizeof...(I)>{Field{
      std::get<I>(members).name,
      std::get<I>(members).absent,
      std::get<I>(members).omit_when_absent,
      std::get<I>(members).kept_in_array,
      std::get<I>(members).sensitive,
      std::get<I>(members).type_name,
      &member_at<R, I>,
      &ValueOpsOf<typename std::tuple_element_t<I, std::remove_const_t<decltype(members)>>::value_type>::ops,
  }...};
}

// Matching keeps one flag per member on the stack.
inline constexpr std::size_t kMaxFields = 64;

// Built once per record type; the static_assert keeps the member count within the per-member flags
// that matching keeps on the stack.
template <class R>
inline constexpr auto fields_of = [] {
  constexpr std::size_t n = std::tuple_size_v<decltype(R::members())>;
  static_assert(n <= kMaxFields, "a record has at most kMaxFields members");
  return make_fields<R>(std::make_index_sequence<n>{});
}();

// Object form: members in text order; unknown names are dropped, a known name twice is a fault;
// then absent members are settled in declaration order.
bool match_object_fields(const json::Object& object, void* record, std::span<const Field> fields, const Ctx& ctx,
                         std::string& err);
// Array form: elements stand for the members in declaration order; trailing optional or
// defaulted members may be left off unless the array form must carry them.
bool match_array_fields(std::span<const json::Value> elements, void* record, std::span<const Field> fields,
                        const Ctx& ctx, std::string& err, std::string_view what_prefix, std::string_view what_name);
// Writes each member's name and value into an already opened object.
void write_fields(ObjectWriter& w, const void* record, std::span<const Field> fields);
// "Name { a: 1, b: None }"; a record without members shows as its name alone.
void debug_fields(std::string& out, std::string_view name, const void* record, std::span<const Field> fields);

// These wrappers pass the record's address together with its fields array to the shared,
// non-template walkers.
template <class R>
bool match_object(const json::Object& object, R& rec, const Ctx& ctx, std::string& err) {
  return match_object_fields(object, &rec, fields_of<R>, ctx, err);
}

template <class R>
bool match_array(std::span<const json::Value> elements, R& rec, const Ctx& ctx, std::string& err,
                 std::string_view what_prefix, std::string_view what_name) {
  return match_array_fields(elements, &rec, fields_of<R>, ctx, err, what_prefix, what_name);
}

template <class R>
void write_members(ObjectWriter& w, const R& rec) {
  write_fields(w, &rec, fields_of<R>);
}

template <class R>
void debug_members(std::string& out, std::string_view name, const R& rec) {
  debug_fields(out, name, &rec, fields_of<R>);
}

template <Record R>
struct Codec<R> {
  // A record named Foo reads as "struct Foo" in error texts.
  static std::string type_name() { return fmt::format("struct {}", R::record_name); }
  static void write(std::string& out, const R& v) {
    // The caller's object brackets enclose the members written by write_members.
    ObjectWriter w(out);
    w.open();
    write_members(w, v);
    w.close();
  }
  static void debug(std::string& out, const R& v) { debug_members(out, R::record_name, v); }
  static bool read(const json::Value& v, R& out, const Ctx& ctx, std::string& err, std::string_view) {
    // A record reads from either form; array faults are worded with the prefix "struct " and the
    // record's name.
    if (auto* o = std::get_if<json::Object>(&v.v)) return match_object(*o, out, ctx, err);
    if (auto* a = std::get_if<json::Array>(&v.v)) return match_array(*a, out, ctx, err, "struct ", R::record_name);
    err = invalid_type(v, type_name());
    return false;
  }
};

}  // namespace vesk_server::proto::codec
