#pragma once
// The secret-line classifier: decides whether a line of screen text or of an agent transcript shows a
// credential and so must not be stored. Deterministic, one line at a time, never fails; each
// detector scans a line a bounded number of times, so a hostile line costs time linear in its length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vesk_store::secrets {

// The index `classify` gives for each detector. Writers only care whether some detector fired.
namespace detector {
inline constexpr std::uint8_t vendor_token = 0;
inline constexpr std::uint8_t aws_identifier = 1;
inline constexpr std::uint8_t authorization = 2;  // authorization header or JSON web token
inline constexpr std::uint8_t private_key = 3;
inline constexpr std::uint8_t secret_assignment = 4;
inline constexpr std::uint8_t url_password = 5;
inline constexpr std::uint8_t payment_card = 6;
}  // namespace detector

// How many lines after a private-key block's first line may still belong to the block.
inline constexpr std::uint32_t kKeyBlockLineLimit = 200;

// Feeds the lines of one text (one frame's recognised lines, one session message) in order, so that
// every line of a multi-line private-key block is withheld, not only its first.
class LineScanner {
 public:
  // Whether the line must not be stored. Updates the private-key block state.
  bool is_secret(std::string_view line);

  // Further lines that may still belong to a private-key block (0 outside a block).
  std::uint32_t remaining() const noexcept { return remaining_; }

 private:
  std::uint32_t remaining_ = 0;
};

// The index of the first detector that fires on the line, or none.
std::optional<std::uint8_t> classify(std::string_view line);

// The detectors that stand on their own.
bool private_key_block(std::string_view text);     // BEGIN and PRIVATE KEY, ASCII case ignored
bool token_prefix(std::string_view text);          // a published vendor token prefix and a plausible rest
bool aws_access_key(std::string_view text);        // the shape of an AWS key, role, user or policy id
bool payment_card_in_line(std::string_view text);  // 13 to 19 digits passing the Luhn check
bool env_assignment(std::string_view text);        // NAME=value where NAME ends with a secret word

// The published credential prefixes as the classifier reads them (its column of the table in
// vesk_types/credential_prefixes.h), with their issuers: the vendor tokens first, in the order
// `token_prefix` tries them, then the AWS identifier prefixes.
struct CredentialPrefix {
  enum class Family : std::uint8_t { vendor_token, aws_identifier };
  Family family;
  std::string_view issuer;
  std::string_view kind;
  std::string_view prefix;
  std::size_t min_rest;  // the shortest rest after the prefix, in bytes
};

std::span<const CredentialPrefix> credential_prefixes() noexcept;

}  // namespace vesk_store::secrets
