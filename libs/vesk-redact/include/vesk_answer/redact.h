#pragma once
// Credential redaction of text that leaves the machine for a hosted model.
//
// Credential-shaped strings (private-key blocks, vendor API tokens, AWS access-key identifiers,
// JSON Web Tokens, passwords written inside URLs) are replaced by numbered placeholders
// "[redacted:N]"; the pairs of placeholder and replaced text stay on the machine so that a reply
// quoting a placeholder can be turned back into the original text. Everything else is kept byte
// for byte. The functions are pure and keep no state: any thread may call them at any time.
//
// Callers that only want the redacted text (stored claim corrections) take `redact(text).text`
// and drop the pairs.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_answer::redact {

// (placeholder, replaced text).
using Pair = std::pair<std::string, std::string>;

struct Redacted {
  std::string text;         // the redacted text
  std::vector<Pair> pairs;  // in numbering order: pairs[N - 1] holds "[redacted:N]"

  // The reply with every placeholder of `pairs` put back. Placeholders are found in one left to
  // right pass and the inserted texts are never scanned again, so a replaced text that itself
  // looks like a placeholder comes back as it was. A placeholder number without a pair stays.
  std::string restore(std::string_view reply) const;
};

// Redacts `text`. Never fails; the empty text gives an empty text and no pairs, and a text without
// credentials comes back unchanged with no pairs.
//
// When a text that has credentials also holds placeholder-shaped text of its own ("[redacted:1]"
// typed on the screen), each such piece is replaced by a placeholder too, numbered in text order
// with the credentials, so that `restore` cannot confuse it with a credential's placeholder and
// `restore(redact(x).text) == x` holds for every x.
Redacted redact(std::string_view text);

// The part of a word left when ! " ' ( ) , . ; ? [ ] { } are removed from both ends, as often as
// they occur there. Nothing inside the word is touched.
std::string_view credential_candidate(std::string_view word) noexcept;

// A published vendor token prefix followed by at least 16 token characters (ASCII letters,
// digits, underscore, hyphen), or a Stripe key with a bare kind prefix of at least 19 characters.
bool is_vendor_token(std::string_view s) noexcept;

// An AWS identifier: 20 characters, a four-letter AWS prefix, then 16 upper-case letters or digits.
bool is_aws_key(std::string_view s) noexcept;

// Three Base64url parts of at least 8 characters each, separated by full stops, the first one
// beginning like an encoded JSON object header.
bool is_jwt(std::string_view s) noexcept;

// Whether some "://" in `s` is followed by a user-information part with a non-empty password
// before the first slash ("scheme://user:password@host").
bool has_url_password(std::string_view s) noexcept;

// Replaces one whole line (with or without its trailing line feed): appends the next placeholder
// to `out`, followed by a line feed when the line had one, and appends the pair of placeholder and
// the line without its line feed (leading blanks and a carriage return included).
void redact_whole_line(std::string_view line, std::string& out, std::vector<Pair>& pairs);

}  // namespace vesk_answer::redact
