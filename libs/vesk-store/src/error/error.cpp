/*
 * Turns the store's error variant into text in two styles. message() gives readable text meant for
 * people, and debug() gives a structured form that names the variant and each of its fields, with
 * string fields passed through debug_quoted. source() gives the text of the wrapped lower-level
 * error for the variants that carry one. Both renderers visit value_ through an Overload of one
 * lambda per alternative, and none of the lambdas is generic, so adding an alternative without a
 * branch in each of them stops the build.
 */
#include "vesk_store/error.h"

#include <fmt/format.h>

#include "vesk_base/debug_text.h"

namespace vesk_store::error {
namespace {

using vesk_base::debug_quoted;

// Inherits the call operator of every lambda passed in, so one object can serve std::visit for all
// alternatives.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// The deduction guide lets Overload{...} be written without naming the lambda types.
template <class... F>
Overload(F...) -> Overload<F...>;

// Shared by the Sqlite and Migration branches of debug(), so both print a SQLite failure in the
// same shape.
std::string sqlite_debug(const vesk_sqlite::Error& e) {
  return fmt::format("SqliteFailure(Error {{ code: {}, extended_code: {} }}, Some({}))", e.code, e.extended_code,
                     debug_quoted(e.message));
}

// The kind is printed as its integer value, not as a name.
std::string io_debug(const vesk_base::IoError& e) {
  return fmt::format("Custom {{ kind: {}, error: {} }}", static_cast<int>(e.kind), debug_quoted(e.message));
}

}  // namespace

// Only the Sqlite, Migration and Io texts embed the inner error's text.
std::string Error::message() const {
  return std::visit(
      Overload{
          [](const Sqlite& e) { return fmt::format("sqlite: {}", e.source.text()); },
          [](const Migration& e) {
            // from_version appears twice: once as the start of the failed step, and once as the
            // version the schema is left at.
            return fmt::format("migration {} -> {} failed; schema unchanged at {}: {}", e.from_version, e.to_version,
                               e.from_version, e.source.text());
          },
          [](const FormatFromTheFuture& e) {
            return fmt::format("database is format v{}, this build understands v{} \u2014 upgrade vesk", e.found,
                               e.supported);
          },
          [](const LadderChanged& e) {
            return fmt::format(
                "migration ladder changed since this store was created (expected digest {}, found {}) \u2014 a rung "
                "was edited in place. Run `veskd migrate --accept-ladder`: it compares this store's schema against "
                "the ladder and re-records the fingerprint only if they match. If they do not, add a new rung "
                "instead of editing a shipped one.",
                e.expected, e.found);
          },
          [](const Keychain& e) { return fmt::format("keychain: {}", e.text); },
          [](const KeychainAsleep& e) { return fmt::format("keychain not available yet ({}): {}", e.code, e.msg); },
          [](const Rng& e) { return fmt::format("could not generate a random key: {}", e.text); },
          [](const MalformedKey& e) {
            return fmt::format("stored key is malformed: expected {} bytes, found {}", e.expected, e.found);
          },
          [](const NotEncryptedOrWrongKey& e) {
            return fmt::format(
                "database is not readable with the key from the keychain \u2014 wrong key, or the file is not an "
                "encrypted vesk store: {}",
                e.path.string());
          },
          [](const SqliteTooOld& e) {
            return fmt::format("sqlite {} is too old: {} requires {}", e.found, e.feature, e.required);
          },
          [](const Io& e) { return fmt::format("io: {}", e.source.text()); },
          [](const WriterGone&) { return std::string("the store writer thread has stopped"); },
          [](const InvalidFeedback& e) { return fmt::format("invalid claim feedback: {}", e.text); },
          [](const InvalidSemanticState& e) { return fmt::format("invalid semantic state: {}", e.text); },
          [](const InvalidContextPackage& e) { return fmt::format("invalid context package: {}", e.text); },
          [](const InvalidCredential& e) { return fmt::format("invalid provider credential: {}", e.text); },
      },
      value_);
}

// The field names and order printed here follow each variant's members, so tests or logs that
// match this text depend on them.
std::string Error::debug() const {
  return std::visit(
      Overload{
          [](const Sqlite& e) { return fmt::format("Sqlite({})", sqlite_debug(e.source)); },
          [](const Migration& e) {
            return fmt::format("Migration {{ from_version: {}, to_version: {}, source: {} }}", e.from_version,
                               e.to_version, sqlite_debug(e.source));
          },
          [](const FormatFromTheFuture& e) {
            return fmt::format("FormatFromTheFuture {{ found: {}, supported: {} }}", e.found, e.supported);
          },
          [](const LadderChanged& e) {
            return fmt::format("LadderChanged {{ expected: {}, found: {} }}", debug_quoted(e.expected), debug_quoted(e.found));
          },
          [](const Keychain& e) { return fmt::format("Keychain({})", debug_quoted(e.text)); },
          [](const KeychainAsleep& e) {
            return fmt::format("KeychainAsleep {{ code: {}, msg: {} }}", e.code, debug_quoted(e.msg));
          },
          [](const Rng& e) { return fmt::format("Rng({})", debug_quoted(e.text)); },
          [](const MalformedKey& e) {
            return fmt::format("MalformedKey {{ expected: {}, found: {} }}", e.expected, e.found);
          },
          [](const NotEncryptedOrWrongKey& e) {
            // The path is converted with string() before quoting, so it is printed in the
            // platform's native form.
            return fmt::format("NotEncryptedOrWrongKey {{ path: {} }}", debug_quoted(e.path.string()));
          },
          [](const SqliteTooOld& e) {
            return fmt::format("SqliteTooOld {{ feature: {}, required: {}, found: {} }}", debug_quoted(e.feature),
                               debug_quoted(e.required), debug_quoted(e.found));
          },
          [](const Io& e) { return fmt::format("Io({})", io_debug(e.source)); },
          [](const WriterGone&) { return std::string("WriterGone"); },
          [](const InvalidFeedback& e) { return fmt::format("InvalidFeedback({})", debug_quoted(e.text)); },
          [](const InvalidSemanticState& e) { return fmt::format("InvalidSemanticState({})", debug_quoted(e.text)); },
          [](const InvalidContextPackage& e) { return fmt::format("InvalidContextPackage({})", debug_quoted(e.text)); },
          [](const InvalidCredential& e) { return fmt::format("InvalidCredential({})", debug_quoted(e.text)); },
      },
      value_);
}

// Only Sqlite, Migration and Io wrap a nested error; every other alternative, Keychain and
// KeychainAsleep included, yields nullopt even though they carry text of their own.
std::optional<std::string> Error::source() const {
  if (auto* e = std::get_if<Sqlite>(&value_)) return e->source.text();
  if (auto* e = std::get_if<Migration>(&value_)) return e->source.text();
  if (auto* e = std::get_if<Io>(&value_)) return e->source.text();
  return std::nullopt;
}

}  // namespace vesk_store::error
