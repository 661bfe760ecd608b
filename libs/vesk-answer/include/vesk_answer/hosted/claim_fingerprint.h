#pragma once
// The normalised key of a claim text, shared by the answerer and the claim-feedback store.

#include <string>
#include <string_view>

namespace vesk_answer::hosted {

// The letters and digits of `claim` (the Alphabetic property, or a numeric general category), in
// order, each replaced by its full lower-case mapping taken per character (U+0130 gives "i"
// followed by U+0307); everything else is dropped. Texts that differ only in case, spacing and
// punctuation share a fingerprint; a text without letters or digits gives the empty text. Bytes
// that are not UTF-8 count as U+FFFD, which is neither. Never fails.
std::string claim_fingerprint(std::string_view claim);

}  // namespace vesk_answer::hosted
