#pragma once
// The one error type of every operation on the two encrypted databases.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_base/io_error.h"
#include "vesk_sqlite/error.h"

namespace vesk_store::error {

struct Sqlite {
  vesk_sqlite::Error source;
};
struct Migration {
  std::uint32_t from_version = 0;
  std::uint32_t to_version = 0;
  vesk_sqlite::Error source;
};
struct FormatFromTheFuture {
  std::uint32_t found = 0;
  std::uint32_t supported = 0;
};
struct LadderChanged {
  std::string expected;
  std::string found;
};
struct Keychain {
  std::string text;
};
struct KeychainAsleep {
  std::int32_t code = 0;
  std::string msg;
};
struct Rng {
  std::string text;
};
struct MalformedKey {
  std::size_t expected = 0;
  std::size_t found = 0;
};
struct NotEncryptedOrWrongKey {
  std::filesystem::path path;
};
struct SqliteTooOld {
  std::string_view feature;
  std::string_view required;
  std::string found;
};
struct Io {
  vesk_base::IoError source;
};
struct WriterGone {};
struct InvalidFeedback {
  std::string_view text;
};
struct InvalidSemanticState {
  std::string text;
};
struct InvalidContextPackage {
  std::string text;
};
struct InvalidCredential {
  std::string_view text;
};

class Error {
 public:
  // Declaration order is the order of the debug form.
  using Variant = std::variant<Sqlite, Migration, FormatFromTheFuture, LadderChanged, Keychain, KeychainAsleep, Rng,
                               MalformedKey, NotEncryptedOrWrongKey, SqliteTooOld, Io, WriterGone, InvalidFeedback,
                               InvalidSemanticState, InvalidContextPackage, InvalidCredential>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  Error(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT: implicit by design
  Error(vesk_sqlite::Error e) : value_(Sqlite{std::move(e)}) {}  // NOLINT
  Error(vesk_base::IoError e) : value_(Io{std::move(e)}) {}            // NOLINT

  // The message a person reads at a terminal.
  std::string message() const;
  // The variant name with its fields, as a derived debug form would write them.
  std::string debug() const;
  // The underlying cause's text: the SQLite error of Sqlite and Migration, the I/O error of Io.
  std::optional<std::string> source() const;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value_);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(value_);
  }
  const Variant& value() const { return value_; }

 private:
  Variant value_;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace vesk_store::error

namespace vesk_store {
using error::Error;
using error::Result;
}  // namespace vesk_store
