#pragma once
// A prepared statement: RAII over sqlite3_stmt, typed binds by index or name, typed column reads.
//
// A statement handed out by Connection::prepared() goes back to its connection's cache when it is
// destroyed (reset, bindings cleared); one from Connection::prepare() is finalized.

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_sqlite/error.h"
#include "vesk_base/try.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vesk_sqlite {

template <class T>
using Result = std::expected<T, Error>;

// SQL NULL as a bind value; std::nullopt works as well.
struct Null {};
inline constexpr Null null{};

// A value bound to a named parameter (":name", "@name", "$name") by the bind-all helpers.
template <class T>
struct Named {
  std::string_view name;
  const T& value;
};
template <class T>
Named<T> named(std::string_view name, const T& value) {
  return Named<T>{name, value};
}

enum class Step { row, done };

namespace detail {
class StatementCache;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_tuple : std::false_type {};
template <class... Ts>
struct is_tuple<std::tuple<Ts...>> : std::true_type {};

template <class T>
struct is_named : std::false_type {};
template <class T>
struct is_named<Named<T>> : std::true_type {};

template <class>
inline constexpr bool always_false = false;
}  // namespace detail

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const noexcept { return stmt_ != nullptr; }
  sqlite3_stmt* handle() const noexcept { return stmt_; }
  std::string_view sql() const noexcept;
  bool readonly() const noexcept;
  int parameter_count() const noexcept;
  // 1-based index of a named parameter, or 0 when the statement has no such parameter.
  int parameter_index(std::string_view name) const;

  // Back to the start; bindings are kept. Binding after a step resets on its own.
  void reset() noexcept;
  void clear_bindings() noexcept;

  // Binds by 1-based index.
  Result<void> bind_null(int index);
  Result<void> bind_int64(int index, std::int64_t value);
  Result<void> bind_double(int index, double value);
  Result<void> bind_text(int index, std::string_view value);
  Result<void> bind_blob(int index, std::span<const std::uint8_t> value);

  // Typed bind: integers and bool as INTEGER, floating point as REAL, anything viewable as
  // std::string_view as TEXT, byte spans/vectors/arrays as BLOB, Null/nullopt/empty optional as NULL.
  template <class T>
  Result<void> bind(int index, const T& value);
  template <class T>
  Result<void> bind(std::string_view name, const T& value);

  // Resets, clears the bindings and binds the arguments: positional ones to 1, 2, ... in order,
  // named(...) ones by name.
  template <class... Args>
  Result<void> bind_all(const Args&... args);

  Result<Step> step();
  // Steps to the end, ignoring rows; for statements that change things.
  Result<void> run();
  // bind_all + run.
  template <class... Args>
  Result<void> execute(const Args&... args);

  // Column reads of the current row (0-based). SQLite converts between storage classes as usual.
  int column_count() const noexcept;
  std::string_view column_name(int col) const noexcept;
  int column_type(int col) const noexcept;  // SQLITE_INTEGER, SQLITE_NULL, ...
  bool column_is_null(int col) const noexcept;
  std::int64_t column_int64(int col) const noexcept;
  double column_double(int col) const noexcept;
  std::string column_text(int col) const;
  // Valid until the next step, reset or column read of another type on this column.
  std::string_view column_text_view(int col) const noexcept;
  std::vector<std::uint8_t> column_blob(int col) const;

  // Typed read: T is an integer, bool, floating point, std::string, std::vector<std::uint8_t>,
  // or std::optional of one of those (NULL gives nullopt).
  template <class T>
  T column(int col) const;
  // The row as T: a std::tuple reads columns 0..n-1, anything else reads column 0.
  template <class T>
  T row() const;

  // Steps through every row, calling f(const Statement&). f may return void, bool (false stops)
  // or Result<void> (an error stops and is returned).
  template <class F>
  Result<void> each(F&& f);

 private:
  friend class Connection;
  friend class detail::StatementCache;
  Statement(sqlite3_stmt* stmt, std::weak_ptr<detail::StatementCache> home = {}, std::string key = {});
  Error error_of(int rc) const;
  Result<void> check_bind(int rc) const;
  void prepare_for_bind() noexcept;
  void release() noexcept;

  template <class T>
  Result<void> bind_one(int& position, const T& value);

  sqlite3_stmt* stmt_ = nullptr;
  bool stepped_ = false;
  std::weak_ptr<detail::StatementCache> home_;
  std::string key_;
};

// ---- templates ----

template <class T>
Result<void> Statement::bind(int index, const T& value) {
  if constexpr (std::is_same_v<T, Null> || std::is_same_v<T, std::nullopt_t>) {
    return bind_null(index);
  } else if constexpr (detail::is_optional<T>::value) {
    if (value) return bind(index, *value);
    return bind_null(index);
  } else if constexpr (std::is_same_v<T, bool>) {
    return bind_int64(index, value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    return bind_int64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return bind_double(index, static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return bind_text(index, std::string_view(value));
  } else if constexpr (std::is_convertible_v<const T&, std::span<const std::uint8_t>>) {
    return bind_blob(index, std::span<const std::uint8_t>(value));
  } else {
    static_assert(detail::always_false<T>, "no SQLite binding for this type");
  }
}

template <class T>
Result<void> Statement::bind(std::string_view name, const T& value) {
  int index = parameter_index(name);
  if (index == 0) return std::unexpected(Error{25 /*SQLITE_RANGE*/, 25, "no parameter named " + std::string(name)});
  return bind(index, value);
}

template <class T>
Result<void> Statement::bind_one(int& position, const T& value) {
  if constexpr (detail::is_named<T>::value) {
    return bind(value.name, value.value);
  } else {
    return bind(++position, value);
  }
}

template <class... Args>
Result<void> Statement::bind_all(const Args&... args) {
  reset();
  clear_bindings();
  Result<void> result;
  [[maybe_unused]] int position = 0;
  // Stops at the first failure.
  (void)((result = bind_one(position, args), result.has_value()) && ...);
  return result;
}

template <class... Args>
Result<void> Statement::execute(const Args&... args) {
  if (auto bound = bind_all(args...); !bound) return bound;
  return run();
}

template <class T>
T Statement::column(int col) const {
  if constexpr (detail::is_optional<T>::value) {
    if (column_is_null(col)) return std::nullopt;
    return T(column<typename T::value_type>(col));
  } else if constexpr (std::is_same_v<T, bool>) {
    return column_int64(col) != 0;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(column_int64(col));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(column_double(col));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return column_text(col);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return column_blob(col);
  } else {
    static_assert(detail::always_false<T>, "no SQLite column read for this type");
  }
}

template <class T>
T Statement::row() const {
  if constexpr (detail::is_tuple<T>::value) {
    return [this]<std::size_t... I>(std::index_sequence<I...>) {
      return T(column<std::tuple_element_t<I, T>>(static_cast<int>(I))...);
    }(std::make_index_sequence<std::tuple_size_v<T>>{});
  } else {
    return column<T>(0);
  }
}

template <class F>
Result<void> Statement::each(F&& f) {
  while (true) {
    if (VESK_TRY(step()) == Step::done) return {};
    using R = std::invoke_result_t<F&, const Statement&>;
    if constexpr (std::is_void_v<R>) {
      f(static_cast<const Statement&>(*this));
    } else if constexpr (std::is_same_v<R, bool>) {
      if (!f(static_cast<const Statement&>(*this))) {
        reset();
        return {};
      }
    } else {
      auto r = f(static_cast<const Statement&>(*this));
      if (!r) {
        reset();
        return std::unexpected(std::move(r.error()));
      }
    }
  }
}

}  // namespace vesk_sqlite
