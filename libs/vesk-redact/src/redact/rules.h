#pragma once
// Rules shared inside the redaction beyond the public ones.

#include <cstddef>
#include <string_view>

namespace vesk_answer::redact::rules {

// Like `has_url_password`, but only for a "://" that begins before byte `limit` of `s`; the
// user-information part after it is read from `s` as a whole.
bool has_url_password_before(std::string_view s, std::size_t limit) noexcept;

}  // namespace vesk_answer::redact::rules
