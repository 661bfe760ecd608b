#pragma once
// The error value every command and the daemon run return: a one-line text and an optional cause.

#include <concepts>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vesk_base/io_error.h"
#include "vesk_store/error.h"

namespace vesk_daemon {

class Error;

// A library error shown by its text (the SQLite binding's error, the protocol's read error, ...).
template <class E>
concept TextError = !std::is_convertible_v<E, std::string_view> && requires(const E& e) {
  { e.text() } -> std::convertible_to<std::string_view>;
};
// A library error shown by its message (the HTTP client's error, ...).
template <class E>
concept MessageError = !std::is_convertible_v<E, std::string_view> && !TextError<E> && requires(const E& e) {
  { e.message() } -> std::convertible_to<std::string_view>;
};

class Error {
 public:
  Error(std::string text);         // NOLINT: implicit by design, a plain text error
  Error(const char* text);         // NOLINT
  Error(std::string text, Error cause);
  // A store error keeps its underlying SQLite or I/O failure as its cause.
  Error(const vesk_store::Error& e);  // NOLINT
  Error(const vesk_base::IoError& e);  // NOLINT
  template <TextError E>
    requires(!std::same_as<std::remove_cvref_t<E>, vesk_base::IoError>)
  Error(const E& e) : Error(std::string(e.text())) {}  // NOLINT
  template <MessageError E>
    requires(!std::same_as<std::remove_cvref_t<E>, vesk_store::Error>)
  Error(const E& e) : Error(std::string(e.message())) {}  // NOLINT

  // This error put under a text that says what was being done: "{text}", caused by this one.
  Error context(std::string text) const&;

  const std::string& text() const noexcept { return text_; }
  // The cause, or null; the chain ends at the first error without one.
  const Error* cause() const noexcept { return cause_.get(); }

 private:
  std::string text_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace vesk_daemon
